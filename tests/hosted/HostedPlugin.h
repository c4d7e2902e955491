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

// Loads a built plug-in binary through JUCE's own hosting, the path a DAW takes.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (Format format, double sampleRate, int blockSize,
                                                                   juce::String& error)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::String identifier;
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifier = BW_VST3_PATH;
    }
    else
    {
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        lv2->searchPathsForPlugins (juce::FileSearchPath (BW_LV2_BUNDLE_DIR), true, false);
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

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}
} // namespace bw::test
