#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace bw
{
// Appends to out (anything with append (const char*, size_t): a std::string, a
// juce::MemoryBlock) what fd holds from offset on, at most limit bytes or up to the end of the
// file, going on after short and interrupted reads. The file position is left as it is. False on
// a read error; out then holds what was read before it.
template <typename Bytes> bool readFrom (int fd, off_t offset, Bytes& out, std::size_t limit = SIZE_MAX)
{
    char buffer[65536];
    while (limit > 0)
    {
        const auto n = ::pread (fd, buffer, std::min (sizeof (buffer), limit), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out.append (buffer, (std::size_t) n);
        offset += n;
        limit -= (std::size_t) n;
    }
    return true;
}
} // namespace bw
