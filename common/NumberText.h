#pragma once

#include <juce_core/juce_core.h>

namespace bw
{
// The leading number of a text, read exactly as JUCE's String::getDoubleValue reads it (leading
// blanks skipped, reading stops at the first character that cannot continue the number, no
// number gives 0, huge exponents give infinity or zero), but safe for text from outside: JUCE
// accumulates the exponent digits in an int, which overflows on a run of ten or more digits.
double readLeadingDouble (const juce::String& text);

// The leading integer (optional minus, then digits), saturated at the int range instead of
// overflowing as juce::String::getIntValue does on long digit runs.
int readLeadingInt (const juce::String& text);
} // namespace bw
