#pragma once

#include "tools/render/ExitCodes.h"

#include <vector>

namespace bw::render
{
// --preset STEM=NAME: a factory preset for one stem instead of the one its name suggests.
struct PresetOverride
{
    juce::String stem;
    int presetIndex = -1;
};

// --param STEM:ID=VALUE: one parameter of one stem, as a real value or as text.
struct ParamOverride
{
    juce::String stem;
    int paramIndex = -1; // into bw::kParameterDefs
    juce::String value;
};

struct Options
{
    juce::StringArray stemPaths;
    bool demo = false;
    double demoSeconds = 10.0;
    double sampleRate = 48000.0; // of the demo; stems keep their own
    bool sampleRateGiven = false;
    juce::String outDir = "out/render";
    int blockSize = 512;
    int qualityLevel = -1; // -1 leaves the plug-in's own setting
    std::vector<PresetOverride> presets;
    std::vector<ParamOverride> params;
    juce::String pluginPath;
    bool quiet = false;
    bool sharedBus = false;
    bool help = false;
};

inline constexpr int kMinBlockSize = 16;
inline constexpr int kMaxBlockSize = 16384;
inline constexpr double kMinDemoSeconds = 1.0;
inline constexpr double kMaxDemoSeconds = 300.0;

// args without the program name.
Failure parseOptions (const juce::StringArray& args, Options& options);

juce::String helpText (const juce::String& defaultPlugin);

// Factory preset by name (case-blind) or by its index 0..16; -1 when there is none.
int findFactoryPreset (const juce::String& nameOrIndex);

// Parameter by ID (case-blind), -1 when there is none.
int findParameter (const juce::String& id);
} // namespace bw::render
