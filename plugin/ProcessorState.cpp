// Host state, A/B parameter snapshots.
#include "plugin/PluginProcessor.h"

namespace
{
constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!", JUCE's XML-in-binary wrapper

const juce::Identifier kParamType ("PARAM");
const juce::Identifier kUiType ("BW_UI");
const juce::Identifier kSlotAType ("SLOT_A");
const juce::Identifier kSlotBType ("SLOT_B");
// A "value" that reads as infinity or NaN (text such as "1e999") cannot be clamped into a range;
// dropping it gives that parameter its default, as if it were missing.
void dropNonFiniteValues (juce::ValueTree& parameters)
{
    for (auto child : parameters)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);
}
} // namespace

juce::ValueTree BandwardenAudioProcessor::createParamSnapshot()
{
    auto snapshot = apvts.copyState();
    if (! snapshot.isValid())
        return {};
    for (int i = snapshot.getNumChildren(); --i >= 0;)
        if (! snapshot.getChild (i).hasType (kParamType))
            snapshot.removeChild (i, nullptr);
    return snapshot;
}

void BandwardenAudioProcessor::setAbSnapshot (int slot, const juce::ValueTree& tree)
{
    if (slot != 0 && slot != 1)
        return;
    auto copy = tree.isValid() ? tree.createCopy() : juce::ValueTree();
    const juce::ScopedLock lock (abLock);
    abSnapshots[slot] = std::move (copy);
}

void BandwardenAudioProcessor::applyParamSnapshot (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        float target = param->getDefaultValue();
        const auto child = tree.getChildWithProperty ("id", param->paramID);
        if (child.isValid() && child.hasProperty ("value"))
        {
            const auto value = (float) child.getProperty ("value");
            if (std::isfinite (value))
                target = param->convertTo0to1 (value);
        }

        if (std::abs (param->getValue() - target) >= 0.000001f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (target);
            param->endChangeGesture();
        }
    }
}

void BandwardenAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto snapshot = createParamSnapshot();
    if (! snapshot.isValid())
        return;

    juce::ValueTree ui (kUiType);
    ui.setProperty ("w", (int) editorWidth.load(), nullptr);
    ui.setProperty ("h", (int) editorHeight.load(), nullptr);
    {
        const juce::ScopedLock lock (abLock);
        ui.setProperty ("ab", abSlot, nullptr);
        if (abSnapshots[0].isValid())
        {
            juce::ValueTree slotA (kSlotAType);
            slotA.appendChild (abSnapshots[0].createCopy(), nullptr);
            ui.appendChild (slotA, nullptr);
        }
        if (abSnapshots[1].isValid())
        {
            juce::ValueTree slotB (kSlotBType);
            slotB.appendChild (abSnapshots[1].createCopy(), nullptr);
            ui.appendChild (slotB, nullptr);
        }
    }
    snapshot.appendChild (ui, nullptr);

    if (auto xml = snapshot.createXml())
        copyXmlToBinary (*xml, destData); // magic, length = size - 9, one-line XML, NUL
}

void BandwardenAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return;
    const juce::uint32 storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength < 1)
        return;

    // The text ends at the stored length, the end of the block or the first NUL.
    const auto available = (size_t) juce::jmin ((juce::int64) storedLength, (juce::int64) sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    const auto textBytes = (size_t) (std::find (text, text + available, '\0') - text);
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textBytes));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    {
        const juce::ScopedLock lock (trackNameLock);
        hostStateLoaded = true;
        autoPresetDecided = true;
    }

    auto loaded = juce::ValueTree::fromXml (*xml);
    dropNonFiniteValues (loaded);
    const auto ui = loaded.getChildWithName (kUiType);
    if (ui.isValid())
    {
        editorWidth = juce::jlimit (kMinEditorWidth, kMaxEditorWidth, (int) ui.getProperty ("w", kDefaultEditorWidth));
        editorHeight = juce::jlimit (kMinEditorHeight, kMaxEditorHeight, (int) ui.getProperty ("h", kDefaultEditorHeight));
        const auto a = ui.getChildWithName (kSlotAType).getChild (0);
        const auto b = ui.getChildWithName (kSlotBType).getChild (0);
        {
            const juce::ScopedLock lock (abLock);
            abSlot = (int) ui.getProperty ("ab", 0) > 0 ? 1 : 0;
            abSnapshots[0] = a.isValid() ? a.createCopy() : juce::ValueTree();
            abSnapshots[1] = b.isValid() ? b.createCopy() : juce::ValueTree();
        }
        loaded.removeChild (ui, nullptr);
    }

    apvts.replaceState (loaded);
}
