#pragma once

#include "plugin/PluginProcessor.h"

#include <memory>

namespace bw::fuzz
{
// One-time process set-up for a fuzz driver: a private HOME and bus, the JUCE runtime.
void initialiseOnce();

// A prepared processor shared by all inputs of one run (construction is costly).
BandwardenAudioProcessor& processor();

// Everything a refused input must leave alone: all parameter values, editor size, A/B.
struct Observable
{
    juce::Array<float> values;
    int width = 0, height = 0, abSlot = 0;
    juce::String snapshotA, snapshotB;
    bool operator== (const Observable& o) const
    {
        return values == o.values && width == o.width && height == o.height && abSlot == o.abSlot &&
               snapshotA == o.snapshotA && snapshotB == o.snapshotB;
    }
};
Observable observe (BandwardenAudioProcessor& p);

// Runs a few blocks of a test signal and aborts if any output sample is not finite.
void requireFiniteAudio (BandwardenAudioProcessor& p, int blocks = 3);
} // namespace bw::fuzz
