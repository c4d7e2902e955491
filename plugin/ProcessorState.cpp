// Host state, A/B parameter snapshots.
#include "plugin/PluginProcessor.h"

#include "common/NumberText.h"
#include "common/SafeXml.h"
#include "presets/HostPresets.h"
#include "presets/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!", JUCE's XML-in-binary wrapper

const juce::Identifier kUiType ("BW_UI");
const juce::Identifier kSlotAType ("SLOT_A");
const juce::Identifier kSlotBType ("SLOT_B");

// "w", "h" and "ab" are read as integers: the leading digits, saturated.
int readInteger (const juce::var& value, int whenAbsent)
{
    if (value.isVoid())
        return whenAbsent;
    if (! value.isString())
    {
        const auto d = (double) value;
        return std::isfinite (d) ? (int) juce::jlimit (-1.0e9, 1.0e9, d) : 0;
    }
    return bw::readLeadingInt (value.toString());
}

// The XML text of a state block, or an empty string when the header or the encoding refuses it.
// The text ends at the stored length, the end of the block or the first NUL, whichever is first.
// A length beyond the size limit for outside XML refuses the block, whatever it really holds, so
// nothing of a huge block is ever copied or scanned.
juce::String textOfStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return {};
    const juce::uint32 storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength < 1 || storedLength > bw::kMaxUntrustedXmlBytes)
        return {};

    const auto available = (size_t) std::min ((juce::int64) storedLength, (juce::int64) sizeInBytes - 8);
    const auto* text = bytes + 8;
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    // The framework's UTF-8 reader trusts lead bytes: one without its continuation bytes makes it
    // step over the end of the text. So the text is checked on a terminated copy (never past the
    // host's buffer), and text that is not UTF-8 is refused like text that is not XML.
    std::vector<char> copy (text, text + length);
    copy.push_back (0);
    if (! juce::CharPointer_UTF8::isValidString (copy.data(), (int) length))
        return {};
    return juce::String::fromUTF8 (copy.data(), (int) length);
}
} // namespace

juce::ValueTree BandwardenAudioProcessor::createParamSnapshot()
{
    return bw::createParamSnapshot (apvts);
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
    bw::applyParamSnapshot (apvts, tree);
}

int BandwardenAudioProcessor::getAbSlot() const
{
    const juce::ScopedLock lock (abLock);
    return abSlot;
}

bool BandwardenAudioProcessor::isAbSlotFilled (int slot) const
{
    if (slot != 0 && slot != 1)
        return false;
    const juce::ScopedLock lock (abLock);
    return abSnapshots[slot].isValid();
}

juce::ValueTree BandwardenAudioProcessor::getAbSnapshot (int slot) const
{
    if (slot != 0 && slot != 1)
        return {};
    const juce::ScopedLock lock (abLock);
    return abSnapshots[slot].createCopy();
}

bool BandwardenAudioProcessor::selectAbSlot (int target)
{
    target = target > 0 ? 1 : 0;

    // The parameter state has a lock of its own and applying values calls out to the host, which
    // may be saving state on another thread; so abLock is held only for the slot bookkeeping, and
    // the snapshot is taken before it and applied after it.
    const auto current = createParamSnapshot();
    juce::ValueTree entered;
    {
        const juce::ScopedLock lock (abLock);
        if (target == abSlot)
            return false;
        // Leaving a slot remembers what was heard in it, so going back restores exactly that.
        abSnapshots[abSlot] = current;
        if (abSnapshots[target].isValid())
            entered = abSnapshots[target].createCopy();
        else
            abSnapshots[target] = current.createCopy();
        abSlot = target;
    }
    if (entered.isValid())
        applyParamSnapshot (entered);
    return true;
}

void BandwardenAudioProcessor::copyToOtherAbSlot()
{
    auto current = createParamSnapshot();
    const juce::ScopedLock lock (abLock);
    abSnapshots[1 - abSlot] = std::move (current);
}

void BandwardenAudioProcessor::setEditorSize (int width, int height) noexcept
{
    editorWidth = juce::jlimit (kMinEditorWidth, kMaxEditorWidth, width);
    editorHeight = juce::jlimit (kMinEditorHeight, kMaxEditorHeight, height);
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
    const auto text = textOfStateBlock (data, sizeInBytes);
    if (text.isEmpty())
        return;
    const auto xml = bw::parseUntrustedXml (text);
    if (xml == nullptr)
        return;
    // A factory preset chosen in the host's own preset menu arrives as a state block naming it.
    if (const int preset = bw::hostpresets::indexNamedBy (*xml); preset >= 0)
    {
        applyHostPreset (preset);
        return;
    }
    if (! xml->getTagName().equalsIgnoreCase (bw::kParametersTreeType))
        return;

    {
        const juce::ScopedLock lock (trackNameLock);
        hostStateLoaded = true;
        autoPresetDecided = true;
    }

    auto loaded = juce::ValueTree::fromXml (*xml);
    const auto ui = loaded.getChildWithName (kUiType);
    if (ui.isValid())
    {
        setEditorSize (readInteger (ui.getProperty ("w"), kDefaultEditorWidth),
                       readInteger (ui.getProperty ("h"), kDefaultEditorHeight));
        const auto a = ui.getChildWithName (kSlotAType).getChild (0);
        const auto b = ui.getChildWithName (kSlotBType).getChild (0);
        {
            const juce::ScopedLock lock (abLock);
            abSlot = readInteger (ui.getProperty ("ab"), 0) > 0 ? 1 : 0;
            abSnapshots[0] = a.isValid() ? a.createCopy() : juce::ValueTree();
            abSnapshots[1] = b.isValid() ? b.createCopy() : juce::ValueTree();
        }
        loaded.removeChild (ui, nullptr);
    }

    apvts.replaceState (bw::normalisedParameterTree (loaded, apvts));
}
