#pragma once

#include <juce_core/juce_core.h>

namespace bw::render
{
// juce::String reads a plain const char* as ASCII, so a German literal turned into a String
// implicitly would come out as mojibake; "…"_u8 reads it as the UTF-8 it is.
inline juce::String operator""_u8 (const char* text, size_t numBytes)
{
    return juce::String::fromUTF8 (text, (int) numBytes);
}
} // namespace bw::render
