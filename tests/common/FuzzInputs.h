#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace bw::test
{
// The seeds (corpus) or the found inputs (found) of a fuzz target, each with its file name.
inline std::vector<std::pair<juce::String, juce::MemoryBlock>> fuzzInputs (const char* kind, const char* target)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> inputs;
    const auto folder = juce::File (BW_FUZZ_INPUTS_DIR).getChildFile (kind).getChildFile (target);
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        inputs.emplace_back (file.getFileName(), bytes);
    }
    return inputs;
}

// UTF-8 bytes as a string, or an empty string when they are not UTF-8 (checked on a terminated
// copy, as the framework's UTF-8 reading trusts lead bytes).
inline juce::String utf8Text (const char* bytes, size_t length)
{
    const std::string copy (bytes, length);
    if (! juce::CharPointer_UTF8::isValidString (copy.c_str(), (int) copy.size()))
        return {};
    return juce::String::fromUTF8 (copy.c_str(), (int) copy.size());
}

// The XML text of a state block as the processor takes it: after the header, up to the stored
// length, the end of the block or the first zero byte.
inline juce::String textOfStateBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return {};
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    const auto stored = (size_t) juce::ByteOrder::littleEndianInt (text - 4);
    const auto available = std::min (stored, block.getSize() - 8);
    return utf8Text (text, (size_t) (std::find (text, text + available, '\0') - text));
}

// The text of a preset file as loading takes it: UTF-8, or another encoding by its byte order mark
// (the conversion makes whatever bytes it finds into characters). Read from a terminated copy.
inline juce::String textOfPresetFile (const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock terminated (bytes);
    terminated.append ("\0\0\0", 4);
    return juce::String::createStringFromData (terminated.getData(), (int) bytes.getSize());
}

// The XML text of an input of the state or the preset target.
inline juce::String documentOf (const char* target, const juce::MemoryBlock& bytes)
{
    return juce::String (target) == "state" ? textOfStateBlock (bytes) : textOfPresetFile (bytes);
}
} // namespace bw::test
