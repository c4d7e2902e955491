#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace bw::test
{
enum class Format
{
    vst3,
    lv2
};

inline const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

// Where a plug-in binary is: the .vst3 bundle, or the folder that holds the .lv2 bundle.
inline juce::String shippedLocation (Format format)
{
    return format == Format::vst3 ? BW_VST3_PATH : BW_LV2_BUNDLE_DIR;
}

// Loads a plug-in binary through JUCE's own hosting, the path a DAW takes.
inline std::unique_ptr<juce::AudioPluginInstance> loadPluginAt (Format format, const juce::String& location,
                                                                double sampleRate, int blockSize, juce::String& error)
{
    // Absolute: the framework's LV2 host crashes inside lilv on a relative search path.
    const auto where = juce::File::getCurrentWorkingDirectory().getChildFile (location).getFullPathName();
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::String identifier;
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifier = where;
    }
    else
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        lv2->searchPathsForPlugins (juce::FileSearchPath (where), true, false);
        pluginFormat = std::move (lv2);
        identifier = BW_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }

    juce::AudioPluginFormatManager manager;
    manager.addFormat (pluginFormat.release());
    return manager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
}

// The shipped binary of the build.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (Format format, double sampleRate, int blockSize,
                                                                   juce::String& error)
{
    return loadPluginAt (format, shippedLocation (format), sampleRate, blockSize, error);
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}
} // namespace bw::test
