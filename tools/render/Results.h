#pragma once

#include "tools/render/BandStats.h"

#include "plugin/Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace bw::render
{
// What the run found out about one stem, for the report and the picture.
struct StemResult
{
    juce::String name;
    juce::String outputName;
    juce::String sourcePath;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    juce::int64 claimedSamples = 0; // by the file's header; more than numSamples when cut short

    int presetIndex = -1;        // matched against the factory table after all overrides
    bool autoPresetSeen = false; // the instance chose its preset from the name by itself
    int expectedPreset = -1;
    juce::StringArray overrides;
    std::array<float, bw::kNumParameters> values{};
    std::array<juce::String, bw::kNumParameters> texts;
    int latency = 0;

    BandFrame levelsBefore{};
    BandFrame levelsAfter{};
    BandFrame bandReductionDb{};
    std::array<Reduction, kNumRegions> regions{};

    bool isMaster() const { return values[1] > 0.5f; }
    bool isShort() const { return claimedSamples > numSamples; }
};

struct MixGuard
{
    float peakOriginalDb = -240.0f;
    float peakProcessedDb = -240.0f;
    float gainDb = 0.0f; // applied to both mixes alike
};

struct RenderResult
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String pluginPath;
    juce::String busName;
    bool privateBus = true;
    bool demo = false;
    juce::File outDir;
    std::vector<StemResult> stems;
    MixGuard mix;
};

// The mix guard keeps the louder of the two mixes at or below this peak.
inline constexpr float kMixCeilingDb = -1.0f;
} // namespace bw::render
