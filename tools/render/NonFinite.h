#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace bw::render
{
// The first frame of a stem that holds a NaN or an infinite sample. One such sample spreads
// through the plug-in's transforms over whole windows of output and turns the mixes, and the
// mix guard's gain, into silence. Float files hold them as they are; a 64-bit one also when a
// value overflows float, and a decoder may produce one from a forged stream.
struct NonFiniteSample
{
    juce::int64 frame = -1; // -1: every sample is finite
    int channel = 0;
    float value = 0.0f;

    bool found() const noexcept { return frame >= 0; }
    juce::String describe() const;
};

// The first non-finite sample among the first count frames of every channel of block, which
// holds the stem's frames from firstFrame on.
NonFiniteSample findNonFinite (const juce::AudioBuffer<float>& block, int count, juce::int64 firstFrame);
} // namespace bw::render
