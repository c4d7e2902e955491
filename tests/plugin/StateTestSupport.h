/*
 * Lets tests save, restore and hand-build the processor's state blocks, and compare all that such
 * a block may change. A block starts with two 32-bit integers, the second being the byte length of
 * the text, followed by the UTF-8 text and a zero byte. A test usually moves a processor off its
 * defaults, takes an observation, acts, and compares a second observation with the first.
 */
#pragma once

#include "tests/plugin/ProcessorTestSupport.h"

#include <cstring>

namespace bw::test
{
inline juce::MemoryBlock savedState (BandwardenAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (BandwardenAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::uint32 storedLength (const juce::MemoryBlock& block)
{
    // The length sits in bytes 4 to 7, little-endian. The block must hold at least eight bytes, as
    // its size is not checked here.
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}

// The XML text of a block as the processor wrote it.
inline juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) storedLength (block));
}

// A block in the host wrapper format around any text; lengthField overrides the stored length.
inline juce::MemoryBlock wrapperBlock (const juce::String& xmlText, juce::int64 lengthField = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    const auto bytes = xmlText.getNumBytesAsUTF8();
    // A negative lengthField means the true byte count. Any other value is cut to its low 32 bits,
    // so 4294967295 is stored as -1.
    out.writeInt ((int) (lengthField >= 0 ? lengthField : (juce::int64) bytes));
    out.write (xmlText.toRawUTF8(), bytes);
    out.writeByte (0);
    // The stream allocates ahead of need. Flushing trims the block to what was written: 8 header
    // bytes, the text and the zero byte.
    out.flush();
    return block;
}

// Every parameter away from its default, and not on the value of any factory preset.
inline void setNonDefaults (BandwardenAudioProcessor& processor)
{
    setParam (processor, "mode", 1);
    setParam (processor, "role", 1);
    setParam (processor, "priority", 3);
    setParam (processor, "amount", 137);
    setParam (processor, "maxCut", 11.3f);
    setParam (processor, "attack", 27.5f);
    setParam (processor, "release", 612.0f);
    setParam (processor, "rangeLo", 123.4f);
    setParam (processor, "rangeHi", 9876.5f);
    setParam (processor, "mix", 42.7f);
    // The factory presets hold no value for quality, mirror and deltaListen, so tests expect
    // exactly these numbers to survive applying one.
    setParam (processor, "quality", 2);
    setParam (processor, "mirror", 35);
    setParam (processor, "deltaListen", 1);
}

// Everything a state block may change, for "nothing changed" comparisons.
struct ObservedState
{
    std::map<std::string, float> parameters;
    int width = 0, height = 0, abSlot = 0;
    juce::String snapshotA, snapshotB;
    bool hostStateLoaded = false, autoPresetDecided = false;

    bool operator== (const ObservedState& o) const
    {
        return parameters == o.parameters && width == o.width && height == o.height && abSlot == o.abSlot &&
               snapshotA == o.snapshotA && snapshotB == o.snapshotB && hostStateLoaded == o.hostStateLoaded &&
               autoPresetDecided == o.autoPresetDecided;
    }
};

inline juce::String describe (const juce::ValueTree& tree)
{
    // An invalid tree gets a text of its own, so a slot without a snapshot differs from one with
    // an empty tree.
    return tree.isValid() ? tree.toXmlString (juce::XmlElement::TextFormat().singleLine()) : juce::String ("<invalid>");
}

inline ObservedState observe (BandwardenAudioProcessor& processor)
{
    ObservedState s;
    s.parameters = realValues (processor);
    s.width = processor.getEditorWidth();
    s.height = processor.getEditorHeight();
    s.abSlot = processor.getAbSlot();
    s.snapshotA = describe (processor.getAbSnapshot (0));
    s.snapshotB = describe (processor.getAbSnapshot (1));
    const auto names = processor.getTrackNameState();
    s.hostStateLoaded = names.hostStateLoaded;
    s.autoPresetDecided = names.autoPresetDecided;
    return s;
}

// GoogleTest finds this operator through the namespace of ObservedState, so it must stay in
// bw::test.
inline std::ostream& operator<< (std::ostream& os, const ObservedState& s)
{
    os << "size " << s.width << "x" << s.height << ", ab " << s.abSlot << ", loaded " << s.hostStateLoaded
       << ", decided " << s.autoPresetDecided << ", A " << s.snapshotA << ", B " << s.snapshotB << ", params";
    for (const auto& [id, value] : s.parameters)
        os << " " << id << "=" << value;
    return os;
}
} // namespace bw::test
