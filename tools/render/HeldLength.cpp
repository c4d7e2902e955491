/*
 * Counts the frames of a stem in two independent ways: by reading its audio through, and by
 * walking its header for the length it claims. declaredFrames picks a walker by container; the
 * walker steps from chunk to chunk with HeaderBytes and advance until it meets the audio chunk,
 * and frames turns that chunk's bytes into frames. The claim is not cut down to the file size,
 * because a claim larger than the file is what shortfallText puts into words. -1 stands for no
 * usable claim.
 */
#include "tools/render/HeldLength.h"

#include "tools/render/Text.h"

#include <array>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::render
{
namespace
{
constexpr int kReadFrames = 1 << 14;
// A header with more chunks before its audio than any writer puts there is no stem.
constexpr int kMaxChunks = 4096;

// Reads chunk headers at absolute offsets of one file, never past its end.
class HeaderBytes
{
public:
    explicit HeaderBytes (int descriptor) : fd (descriptor)
    {
        struct stat info;
        // When fstat fails the size is 0, so reads of even one byte are refused and the walkers
        // end with -1.
        size = fstat (fd, &info) == 0 ? (juce::uint64) info.st_size : 0;
    }

    juce::uint64 fileSize() const noexcept { return size; }

    bool read (juce::uint64 offset, void* out, size_t count) const
    {
        // Testing offset against size first keeps size - offset from wrapping. pread takes its own
        // offset and leaves the descriptor's file position alone, so the reader that shares the
        // descriptor is not disturbed.
        return offset <= size && count <= size - offset && ::pread (fd, out, count, (off_t) offset) == (ssize_t) count;
    }

    bool is (juce::uint64 offset, const char* id, size_t count = 4) const
    {
        std::array<char, 16> bytes{};
        return count <= bytes.size() && read (offset, bytes.data(), count) &&
               std::memcmp (bytes.data(), id, count) == 0;
    }

    // ok is sticky: once false, further calls read nothing and their value means nothing. At most
    // 8 bytes fit. The bytes 00 00 01 00 give 256 as big-endian and 65536 as little-endian.
    juce::uint64 number (juce::uint64 offset, int bytes, bool bigEndian, bool& ok) const
    {
        std::array<juce::uint8, 8> b{};
        ok = ok && read (offset, b.data(), (size_t) bytes);
        juce::uint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= (juce::uint64) b[(size_t) (bigEndian ? bytes - 1 - i : i)] << (8 * i);
        return value;
    }

private:
    int fd;
    juce::uint64 size = 0;
};

// The next chunk at offset + header + body, padded; false past the end of the file.
bool advance (juce::uint64& offset, juce::uint64 header, juce::uint64 body, juce::uint64 alignment,
              juce::uint64 fileSize)
{
    const auto padded = body + ((alignment - body % alignment) % alignment);
    // The first two tests catch sums that wrap around 64 bits, the last a chunk that ends past the
    // file. With alignment 2, a 5-byte body behind an 8-byte header is padded to 6 and moves
    // offset 12 to 26.
    if (padded < body || header + padded < padded || header + padded > fileSize - juce::jmin (offset, fileSize))
        return false;
    offset += header + padded;
    return true;
}

juce::int64 frames (juce::uint64 bytes, int bytesPerFrame)
{
    // Whole frames only: 10 bytes at 4 bytes per frame are 2 frames.
    return bytesPerFrame > 0 ? (juce::int64) (bytes / (juce::uint64) bytesPerFrame) : -1;
}

// RIFF and RIFX, and RF64, whose 'ds64' chunk holds the 64-bit length a 32-bit field cannot.
juce::int64 riffFrames (const HeaderBytes& h, int bytesPerFrame)
{
    const bool bigEndian = h.is (0, "RIFX");
    juce::uint64 ds64Data = 0;
    bool haveDs64 = false, ok = true;
    juce::uint64 offset = 12;
    for (int n = 0; n < kMaxChunks && ok; ++n)
    {
        const auto size = h.number (offset + 4, 4, bigEndian, ok);
        if (! ok)
            break;
        if (h.is (offset, "ds64"))
        {
            // The data length follows the 8-byte chunk header and the 8-byte RIFF size. It counts
            // only if the data chunk's own size field is 0xffffffff; otherwise that field wins.
            ds64Data = h.number (offset + 16, 8, false, ok);
            haveDs64 = ok;
        }
        else if (h.is (offset, "data"))
            return frames (haveDs64 && size == 0xffffffffu ? ds64Data : size, bytesPerFrame);
        if (! advance (offset, 8, size, 2, h.fileSize()))
            break;
    }
    return -1;
}

juce::int64 w64Frames (const HeaderBytes& h, int bytesPerFrame)
{
    // The identifier contains a zero byte, so it is compared over an explicit 16 bytes and not as
    // a C string.
    static constexpr char kData[] = "data\xf3\xac\xd3\x11\x8c\xd1\x00\xc0\x4f\x8e\xdb\x8a";
    bool ok = true;
    juce::uint64 offset = 40; // the 'riff' GUID, the file size, the 'wave' GUID
    for (int n = 0; n < kMaxChunks && ok; ++n)
    {
        const auto size = h.number (offset + 16, 8, false, ok); // header included
        // A size below its own 24-byte header would make size - 24 wrap to a huge body.
        if (! ok || size < 24)
            break;
        if (h.is (offset, kData, 16))
            return frames (size - 24, bytesPerFrame);
        if (! advance (offset, 24, size - 24, 8, h.fileSize()))
            break;
    }
    return -1;
}

// AIFF says it twice: frames in COMM, bytes in SSND. Either may lie; the smaller is the claim.
juce::int64 aiffFrames (const HeaderBytes& h, int bytesPerFrame)
{
    // The two chunks may come in either order, so the walk goes on until both values are known or
    // the chunks end.
    juce::int64 commFrames = -1, ssndFrames = -1;
    bool ok = true;
    juce::uint64 offset = 12;
    for (int n = 0; n < kMaxChunks && ok && (commFrames < 0 || ssndFrames < 0); ++n)
    {
        const auto size = h.number (offset + 4, 4, true, ok);
        if (! ok)
            break;
        if (h.is (offset, "COMM"))
            commFrames = (juce::int64) h.number (offset + 10, 4, true, ok);
        else if (h.is (offset, "SSND"))
        {
            const auto skip = h.number (offset + 8, 4, true, ok) + 8; // the offset field and block size
            // With a size of 1008, an offset field of 0 and 4 bytes per frame, skip is 8 and 250
            // frames remain. A chunk too small for its own skip claims 0.
            ssndFrames = ok && size >= skip ? frames (size - skip, bytesPerFrame) : 0;
        }
        if (! advance (offset, 8, size, 2, h.fileSize()))
            break;
    }
    // A missing value is -1, so the larger one is whichever was found, or -1 if neither was.
    if (commFrames < 0 || ssndFrames < 0)
        return juce::jmax (commFrames, ssndFrames);
    return juce::jmin (commFrames, ssndFrames);
}

juce::int64 cafFrames (const HeaderBytes& h, int bytesPerFrame)
{
    bool ok = true;
    juce::uint64 offset = 8; // 'caff', version, flags
    for (int n = 0; n < kMaxChunks && ok; ++n)
    {
        const auto size = h.number (offset + 4, 8, true, ok);
        if (! ok)
            break;
        if (h.is (offset, "data"))
            // -1: written while recording, the audio runs to the end of the file.
            return size == ~(juce::uint64) 0 || size < 4 ? -1 : frames (size - 4, bytesPerFrame); // edit count
        // CAF chunks follow each other without padding, hence alignment 1.
        if (! advance (offset, 12, size, 1, h.fileSize()))
            break;
    }
    return -1;
}
} // namespace

HeldAudio readThrough (StemReader& reader, juce::int64 maxFrames)
{
    HeldAudio held;
    juce::AudioBuffer<float> block (reader.numChannels(), kReadFrames);
    // The limit is tested between blocks, so the count may end beyond it: with maxFrames 20000,
    // two full blocks give 32768. Past the limit, frames says only that the stem is too long, not
    // how long it is.
    while (! held.longerThan (maxFrames))
    {
        const int count = reader.read (block, held.frames, kReadFrames);
        if (count <= 0)
            break;
        // Checked before the block is added, so on a find frames counts only the blocks before the
        // one that holds the bad sample.
        held.nonFinite = findNonFinite (block, count, held.frames);
        if (held.nonFinite.found())
            break;
        held.frames += count;
    }
    return held;
}

juce::int64 declaredFrames (const StemReader& reader)
{
    const HeaderBytes header (reader.descriptor());
    const int bytesPerFrame = reader.bytesPerFrame();
    switch (reader.container())
    {
        case Container::wav:
        case Container::rf64:
            return riffFrames (header, bytesPerFrame);
        case Container::w64:
            return w64Frames (header, bytesPerFrame);
        case Container::aiff:
            return aiffFrames (header, bytesPerFrame);
        case Container::caf:
            return cafFrames (header, bytesPerFrame);
        case Container::flac:
        case Container::ogg:
            return -1;
    }
    return -1;
}

juce::String shortfallText (juce::int64 claimedSamples, juce::int64 heldSamples)
{
    return "der Kopf verspricht " + juce::String (claimedSamples) + " Samples, die Datei enthält nur "_u8 +
           juce::String (heldSamples) + "; gerendert wird, was sie enthält"_u8;
}
} // namespace bw::render
