#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

using SNDFILE = struct sf_private_tag;

namespace bw::render
{
// The containers the renderer reads, by what a user calls them: "WAV (auch RF64 und W64), ...".
juce::String readableFormatsText();

enum class Container
{
    wav,
    rf64,
    w64,
    aiff,
    flac,
    ogg,
    caf
};

// A stem file read through libsndfile, as float samples whatever the encoding. Only the
// containers in readableFormatsText(), in the encodings stems come in, are handed to the library
// at all: it knows two dozen more, each a parser of its own that a stem has no use for.
class StemReader
{
public:
    // Opens a regular file that is already open for reading (the reader keeps the descriptor).
    // Null with the reason, in German, when the file is not one of those formats or the
    // library cannot read it.
    static std::unique_ptr<StemReader> open (int fd, juce::String& reason);
    ~StemReader();

    StemReader (const StemReader&) = delete;
    StemReader& operator= (const StemReader&) = delete;

    Container container() const noexcept { return kind; }
    int numChannels() const noexcept { return channels; }
    double sampleRate() const noexcept { return rate; }
    // Frames as the library counts them from the header: for uncompressed audio no more than the
    // file holds, for compressed audio what the stream says it will decode to (-1: it does not say).
    juce::int64 framesInHeader() const noexcept { return frames; }
    // Bytes per frame of uncompressed audio; 0 for compressed encodings.
    int bytesPerFrame() const noexcept { return frameBytes; }
    int descriptor() const noexcept { return fd; }

    // Reads up to count frames from frame start into the first numChannels() channels of dest;
    // returns the frames read, fewer at the end of what the file holds. Sequential reads do not
    // seek, which a compressed stream would have to decode up to; going back to frame 0 reads
    // the same frames again as the first time.
    int read (juce::AudioBuffer<float>& dest, juce::int64 start, int count);

private:
    StemReader (int fd, SNDFILE* file, Container kind);
    bool reopen();

    int fd;
    SNDFILE* file; // null once reopening failed
    Container kind;
    int channels = 0;
    double rate = 0.0;
    juce::int64 frames = -1;
    int frameBytes = 0;
    juce::int64 position = 0;
    std::vector<float> interleaved;
};
} // namespace bw::render
