#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace bw
{
// Writes all of data to fd, going on after short writes and interrupted calls. False on an error
// or when nothing more can be written; how much was written is then unknown.
inline bool writeAll (int fd, const char* data, std::size_t size) noexcept
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (std::size_t) n;
    }
    return true;
}
} // namespace bw
