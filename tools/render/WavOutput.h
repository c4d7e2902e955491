#pragma once

#include "tools/render/PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace bw::render
{
// A 32-bit float WAV file written block by block under its pending name. Float, because a stem
// or a mix may exceed full scale before the mix guard has looked at it, and because processed and
// original samples can then be compared exactly.
class WavOutput
{
public:
    explicit WavOutput (const juce::File& target);

    // Empty on success, otherwise the reason.
    juce::String open (double sampleRate, int numChannels);
    bool write (const float* const* channels, int numSamples);
    juce::String close();

    PendingFile& file() noexcept { return pending; }

private:
    PendingFile pending;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int channels = 0;
    juce::int64 written = 0;
    bool writeFailed = false;
};
} // namespace bw::render
