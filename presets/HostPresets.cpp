/*
 * Encodes a factory preset as a block carrying just its name, and resolves such a name back to an
 * index. Both directions read kFactoryPresets, so renaming a row makes blocks with the old name
 * resolve to -1.
 */
#include "presets/HostPresets.h"

#include "presets/FactoryPresets.h"

namespace bw::hostpresets
{
juce::MemoryBlock stateFor (int index)
{
    juce::MemoryBlock block;
    if (index < 0 || index >= kNumFactoryPresets)
        return block;
    juce::XmlElement root (kRootType);
    root.setAttribute ("name", juce::String::fromUTF8 (kFactoryPresets[index].name));
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

int indexNamedBy (const juce::XmlElement& root)
{
    if (root.getTagName() != kRootType)
        return -1;
    const auto name = root.getStringAttribute ("name");
    for (int i = 0; i < kNumFactoryPresets; ++i)
        if (name == juce::String::fromUTF8 (kFactoryPresets[i].name))
            return i;
    return -1;
}
} // namespace bw::hostpresets
