// The state blocks that carry the factory presets into the hosts' preset menus.
#include "presets/HostPresets.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!", the wrapper of saved states

std::unique_ptr<juce::XmlElement> rootOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

// Each block is a saved state's wrapper around one element that names its preset and resolves to
// that preset again; nothing else is in it, so no value of the table is copied.
TEST (HostPresets, EachBlockNamesItsFactoryPresetAndResolvesToIt)
{
    for (int index = 0; index < bw::kNumFactoryPresets; ++index)
    {
        const auto block = bw::hostpresets::stateFor (index);
        ASSERT_GT (block.getSize(), 9u);
        const auto* bytes = static_cast<const char*> (block.getData());
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), kStateMagic);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);

        const auto root = rootOf (block);
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), "BW_PRESET");
        EXPECT_EQ (root->getStringAttribute ("name"), juce::String::fromUTF8 (bw::kFactoryPresets[index].name));
        EXPECT_EQ (root->getNumAttributes(), 1);
        EXPECT_EQ (root->getNumChildElements(), 0);
        EXPECT_EQ (bw::hostpresets::indexNamedBy (*root), index);
    }
}

TEST (HostPresets, IndicesOutsideTheTableGiveNoBlock)
{
    for (int index : { -1, bw::kNumFactoryPresets, 1000 })
        EXPECT_EQ (bw::hostpresets::stateFor (index).getSize(), 0u) << index;
}
