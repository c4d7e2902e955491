#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace bw::render
{
// The first frame of a stem that holds a NaN or an infinite sample. One such sample spreads
// through the plug-in's transforms over whole windows of output and turns the mixes, and the
// mix guard's gain, into silence. Only float files can hold them (a 64-bit one also when a
// value overflows float).
struct NonFiniteSample
{
    juce::int64 frame = -1; // -1: every sample is finite
    int channel = 0;
    float value = 0.0f;

    bool found() const noexcept { return frame >= 0; }
    juce::String describe() const;
};

NonFiniteSample findNonFinite (juce::AudioFormatReader& reader, juce::int64 numSamples);
} // namespace bw::render
