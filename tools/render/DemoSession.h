#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace bw::render
{
struct DemoStem
{
    juce::String name; // chosen so the track-name rules pick the fitting factory preset
    juce::AudioBuffer<float> audio;
};

// A short session in A minor at 120 BPM (Am, F, C, G): a four-on-the-floor kick and an eighth-note
// bass that meet in the lowest bands, and a pad and a sung formant line that meet in the mids.
// Kick and bass are mono, pad and voice stereo.
std::vector<DemoStem> synthesiseDemo (double sampleRate, double seconds);
} // namespace bw::render
