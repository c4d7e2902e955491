#pragma once

#include "tools/render/ExitCodes.h"
#include "tools/render/StemReader.h"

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
    std::unique_ptr<StemReader> reader;
    int numChannels = 0;
    juce::int64 numSamples = 0;     // what the file holds, and what the run renders
    juce::int64 claimedSamples = 0; // what its header says; more when the file is cut short
    double sampleRate = 0.0;

    bool isShort() const noexcept { return claimedSamples > numSamples; }
};

// Stem files named by their file name without extension.
std::vector<StemSource> sourcesFromPaths (const juce::StringArray& paths);

// Opens and checks every stem before anything else happens, so a bad file fails the run at once:
// among others, a NaN or an infinite sample is refused. A stem whose file holds fewer frames than
// its header claims is only shortened (isShort); the caller warns.
Failure openStems (const std::vector<StemSource>& sources, std::vector<Stem>& stems);
} // namespace bw::render
