#pragma once

#include "tools/render/ExitCodes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace bw::render
{
// The bus has 64 slots; every stem needs one instance and so one slot.
inline constexpr int kMaxStems = 64;

struct StemSource
{
    juce::String path; // as the user gave it, for messages
    juce::String name; // the track name the instance gets
};

struct Stem
{
    juce::String path;
    juce::String name;
    juce::String outputName; // unique base name of the processed file
    std::unique_ptr<juce::AudioFormatReader> reader;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    double sampleRate = 0.0;
};

// Stem files named by their file name without extension.
std::vector<StemSource> sourcesFromPaths (const juce::StringArray& paths);

// Opens and checks every stem before anything else happens, so a bad file fails the run at once.
Failure openStems (const std::vector<StemSource>& sources, juce::AudioFormatManager& formats, std::vector<Stem>& stems);
} // namespace bw::render
