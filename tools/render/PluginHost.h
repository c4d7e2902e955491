#pragma once

#include "tools/render/ExitCodes.h"

#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace bw::render
{
// Loads the built Bandwarden VST3 through JUCE's plug-in hosting, the path a DAW takes, and
// creates as many instances of it as there are stems. The module stays loaded while this lives.
class PluginHost
{
public:
    PluginHost();

    Failure load (const juce::String& vst3Path, double sampleRate, int blockSize);
    Failure createInstance (std::unique_ptr<juce::AudioPluginInstance>& instance);

private:
    juce::AudioPluginFormatManager manager;
    juce::PluginDescription description;
    juce::String path;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

// An instance's thirteen parameters as a host reaches them, addressed by the product's IDs and
// converted between the real values of the parameter table and the host's normalised values.
class HostedParameters
{
public:
    // Finds every parameter by its name; fails when the instance is not a Bandwarden.
    Failure bind (juce::AudioPluginInstance& instance, const juce::String& pluginPath);

    float real (int index) const;
    std::array<float, bw::kNumParameters> allReal() const;
    void setReal (int index, float value);

    // A real number is taken as the real value; anything else goes through the parameter's own
    // text-to-value conversion, as if typed into the host's field. False when nothing fits.
    bool setFromText (int index, const juce::String& text);

    juce::String text (int index) const;

private:
    std::array<juce::AudioProcessorParameter*, bw::kNumParameters> params{};
};

juce::NormalisableRange<float> rangeOf (const bw::ParameterDef& def);

// The longest track name every host can pass: a VST3 String128 holds 127 UTF-16 units and the
// terminating zero.
inline constexpr size_t kMaxTrackNameUnits = 127;

// A stem's name as the plug-in gets it as its track name: valid UTF-8, cut between characters to
// what every host can pass. The output file keeps the whole name.
juce::String trackNameForPlugin (const juce::String& stemName);
} // namespace bw::render
