#pragma once

#include "tools/render/BandMeter.h"
#include "tools/render/PluginHost.h"
#include "tools/render/StemInput.h"
#include "tools/render/WavOutput.h"

#include <memory>

namespace bw::render
{
// One stem and the plug-in instance that processes it, with what the run learns about it.
struct Track
{
    Stem* stem = nullptr;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    HostedParameters params;

    int expectedPreset = -1;     // what the track-name rules choose for the stem's name
    bool autoPresetSeen = false; // the instance took that preset by itself
    juce::StringArray overrides; // the overrides applied, as given on the command line
    int latency = 0;

    std::unique_ptr<WavOutput> output;
    std::unique_ptr<BandMeter> originalMeter;
    std::unique_ptr<BandMeter> processedMeter;
};
} // namespace bw::render
