/*
 * Collects bytes in memory and passes them on to a file descriptor, keeping the first error until
 * the end. Small writes gather in the buffer; writeBuffer hands them to writeAll, which loops
 * until the system has taken them all. Seeking and closing empty the buffer first. A failed flush
 * discards what was buffered, and a later success does not clear the kept error.
 */
#include "tools/render/DescriptorStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace bw::render
{
namespace
{
constexpr size_t kBufferBytes = 1 << 16;
}

DescriptorStream::DescriptorStream (int fileDescriptor) : fd (fileDescriptor), buffer (kBufferBytes) {}

DescriptorStream::~DescriptorStream()
{
    close();
}

void DescriptorStream::flush()
{
    writeBuffer();
}

bool DescriptorStream::setPosition (juce::int64 newPosition)
{
    // Pending bytes belong at the old offset, so they must go out before lseek moves it.
    if (! writeBuffer())
        return false;
    if (lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        noteError();
        return false;
    }
    position = newPosition;
    return true;
}

juce::int64 DescriptorStream::getPosition()
{
    return position + (juce::int64) used;
}

bool DescriptorStream::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    // With 65000 bytes pending, 1000 more exceed 65536: the pending ones go out first, which keeps
    // the order, and the 1000 then start the empty buffer.
    if (used + numBytes > buffer.size())
    {
        if (! writeBuffer())
            return false;
        if (numBytes >= buffer.size())
            return writeAll (bytes, numBytes);
    }
    std::memcpy (buffer.data() + used, bytes, numBytes);
    used += numBytes;
    return true;
}

juce::String DescriptorStream::close()
{
    if (fd >= 0)
    {
        writeBuffer();
        // On the disk before it is renamed over an earlier result: otherwise a crash soon after
        // the run could leave neither the earlier result nor this one.
        if (fsync (fd) != 0 && errno != EINVAL)
            noteError();
        if (::close (fd) != 0)
            noteError();
        // Makes a second close, such as the destructor's, skip straight to returning the kept
        // error.
        fd = -1;
    }
    return error;
}

bool DescriptorStream::writeAll (const char* data, size_t numBytes)
{
    if (fd < 0)
        return false;
    while (numBytes > 0)
    {
        const auto n = ::write (fd, data, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            noteError();
            return false;
        }
        data += n;
        numBytes -= (size_t) n;
        position += n;
    }
    return true;
}

bool DescriptorStream::writeBuffer()
{
    const bool ok = writeAll (buffer.data(), used);
    used = 0;
    return ok;
}

void DescriptorStream::noteError()
{
    if (error.isEmpty())
        error = juce::String (std::strerror (errno != 0 ? errno : EIO));
}
} // namespace bw::render
