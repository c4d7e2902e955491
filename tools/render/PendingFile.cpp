#include "tools/render/PendingFile.h"

#include "common/Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace bw::render
{
namespace
{
// Collisions need another file of the same random name; a few tries are plenty.
constexpr int kCreateAttempts = 16;

// "." + name + ".part-" + 16 hex digits must stay a valid file name (NAME_MAX bytes) for every
// result name that is one: a long name is cut, between characters, in the hidden name only.
constexpr size_t kRandomPartBytes = 1 + 6 + 16;

bool randomSuffix (juce::String& suffix)
{
    unsigned char bytes[8];
    size_t got = 0;
    while (got < sizeof (bytes))
    {
        const auto n = getrandom (bytes + got, sizeof (bytes) - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += (size_t) n;
    }
    suffix = juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
    return true;
}
} // namespace

PendingFile::PendingFile (const juce::File& target) : finalFile (target) {}

PendingFile::~PendingFile()
{
    // unlink(2) removes the name only, so this never reaches through a link either.
    if (! committed && tempFile != juce::File())
        unlink (tempFile.getFullPathName().toRawUTF8());
}

std::unique_ptr<DescriptorStream> PendingFile::open (juce::String& error)
{
    jassert (tempFile == juce::File());
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
    {
        juce::String suffix;
        if (! randomSuffix (suffix))
        {
            error = "kein Zufallsname: " + juce::String (std::strerror (errno));
            return nullptr;
        }
        const auto shown = bw::utf8::prefixWithinBytes (finalFile.getFileName(), NAME_MAX - kRandomPartBytes);
        const auto candidate = finalFile.getSiblingFile ("." + shown + ".part-" + suffix);
        // 0644 before the umask, as any file the user writes: the results are the user's to share.
        const int fd = ::open (candidate.getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            tempFile = candidate;
            return std::make_unique<DescriptorStream> (fd);
        }
        if (errno != EEXIST)
        {
            error = juce::String (std::strerror (errno));
            return nullptr;
        }
    }
    error = juce::String (std::strerror (EEXIST));
    return nullptr;
}

juce::String PendingFile::commit()
{
    if (tempFile == juce::File())
        return "nicht angelegt";
    if (std::rename (tempFile.getFullPathName().toRawUTF8(), finalFile.getFullPathName().toRawUTF8()) != 0)
        return juce::String (std::strerror (errno));
    committed = true;
    return {};
}

juce::String writeBytes (PendingFile& file, const void* data, size_t numBytes)
{
    juce::String error;
    auto out = file.open (error);
    if (out == nullptr)
        return error;
    out->write (data, numBytes);
    return out->close();
}
} // namespace bw::render
