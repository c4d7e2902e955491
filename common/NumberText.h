#pragma once

#include <juce_core/juce_core.h>

namespace bw
{
// The one reader of number text from outside: typed parameter values, and the values and sizes of
// host state blocks and preset files. Both read the leading number as the framework's String
// reads it, but never overflow on absurd digit runs, which a damaged block or file can hold.

// As juce::String::getDoubleValue: leading blanks skipped, reading stops at the first character
// that cannot continue the number, no number gives 0, "nan" and "inf" are read, a number beyond
// the double range gives an infinity and one below it zero. The framework accumulates exponent
// digits in an int, which overflows on a run of ten or more digits; here such an exponent has the
// effect of any exponent far beyond the range.
double readLeadingDouble (const juce::String& text);

// As juce::String::getIntValue (leading blanks, an optional sign, then digits), but saturated at
// the int range where the framework's result wraps.
int readLeadingInt (const juce::String& text);
} // namespace bw
