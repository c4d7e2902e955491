// Host state and track names through the built VST3, as a DAW saves, restores and names it.
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "tests/hosted/HostedPlugin.h"
#include "tests/support/ProcessorDriver.h"
#include "tools/host/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using bw::test::setParam;

// JUCE's VST3 host keeps the component's chunk base64-encoded in its own XML wrapper.
juce::MemoryBlock wrapForVst3Host (const juce::MemoryBlock& componentChunk)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentChunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// The plug-in's own block at the start of the component chunk (the wrapper may append data).
juce::MemoryBlock unwrapFromVst3Host (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    if (chunk.getSize() < 8)
        return {};
    const auto xmlLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
    return juce::MemoryBlock (chunk.getData(), juce::jmin (chunk.getSize(), (size_t) xmlLength + 9));
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::String error;
    auto plugin = bw::test::loadBuiltPlugin (bw::test::Format::vst3, 48000.0, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

struct RealValue
{
    const char* id;
    float value;
};

// Thirteen values off their defaults, each on its range and step.
constexpr RealValue kSaved[] = {
    { "mode", 1 },    { "role", 0 },      { "priority", 8 },    { "amount", 140 },   { "maxCut", 9.5f },
    { "attack", 22 }, { "release", 480 }, { "rangeLo", 120 },   { "rangeHi", 9000 }, { "mix", 85.5f },
    { "quality", 2 }, { "mirror", 40 },   { "deltaListen", 1 },
};
} // namespace

TEST (HostedState, Vst3RestoresAndSavesTheWholeStateByteForByte)
{
    // The block a host would have stored: every parameter, the window size, slot B and both
    // snapshots.
    BandwardenAudioProcessor author;
    author.selectAbSlot (1);
    setParam (author, "maxCut", 3.0f);
    author.setAbSnapshot (0, author.createParamSnapshot());
    for (const auto& v : kSaved)
        setParam (author, v.id, v.value);
    author.setAbSnapshot (1, author.createParamSnapshot());
    author.setEditorSize (1000, 600);
    juce::MemoryBlock saved;
    author.getStateInformation (saved);

    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    const auto hostState = wrapForVst3Host (saved);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    // The host sees all thirteen values.
    for (int i = 0; i < 13; ++i)
    {
        auto* expected = author.getParameters()[i];
        auto* hosted = bw::test::findParameter (*plugin, expected->getName (64));
        ASSERT_NE (hosted, nullptr) << expected->getName (64);
        EXPECT_NEAR (hosted->getValue(), expected->getValue(), 1.0e-6f) << expected->getName (64);
    }

    // Saving again gives the same bytes, so size, slot and both snapshots came through.
    juce::MemoryBlock resaved;
    plugin->getStateInformation (resaved);
    const auto block = unwrapFromVst3Host (resaved);
    EXPECT_EQ (block, saved);

    BandwardenAudioProcessor reader;
    reader.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (reader.getEditorWidth(), 1000);
    EXPECT_EQ (reader.getEditorHeight(), 600);
    EXPECT_EQ (reader.getAbSlot(), 1);
    EXPECT_TRUE (reader.isAbSlotFilled (0));
    EXPECT_TRUE (reader.isAbSlotFilled (1));
    EXPECT_EQ (reader.getAbSnapshot (0).getChildWithProperty ("id", "maxCut").getProperty ("value").toString(),
               author.getAbSnapshot (0).getChildWithProperty ("id", "maxCut").getProperty ("value").toString());
}

TEST (HostedState, Vst3TrackNameKickInSelectsTheKickPreset)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioProcessor::TrackProperties props;
    props.name = "Kick In";
    plugin->updateTrackProperties (props);

    // The plug-in's own timer decides 600 ms after the name arrived.
    const auto& kick = bw::kFactoryPresets[0];
    auto* priority = bw::test::findParameter (*plugin, "Priority");
    auto* rangeHi = bw::test::findParameter (*plugin, "Range Hi");
    ASSERT_NE (priority, nullptr);
    ASSERT_NE (rangeHi, nullptr);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (priority->getText (priority->getValue(), 16) != juce::String ((int) kick.priority) &&
           juce::Time::getMillisecondCounter() < deadline)
        bw::host::runMessageLoopFor (50);

    EXPECT_EQ (priority->getText (priority->getValue(), 16), "10");
    EXPECT_EQ (rangeHi->getText (rangeHi->getValue(), 16), "8.0 kHz");
    auto* mode = bw::test::findParameter (*plugin, "Mode");
    EXPECT_EQ (mode->getText (mode->getValue(), 16), "Priority");
}
