#pragma once

#include <juce_core/juce_core.h>

namespace bw
{
// The one reader of number text from outside: typed parameter values, and the values and sizes of
// host state blocks and preset files. Both read the leading number as the framework's String
// reads it, in one pass over the text that copies no more than a number's worth of it and never
// overflows, however long a digit run a damaged block or file holds.

// As juce::String::getDoubleValue: leading blanks skipped, reading stops at the first character
// that cannot continue the number, no number gives 0, "nan" and "inf" are read, a number beyond
// the double range gives an infinity and one below it zero. Like the framework, it keeps the
// first 18 significant digits and converts them with strtod in the "C" locale, so where the
// framework's result is defined this one is the same to the bit. Where it is not, an exponent too
// long for an int counts as what it is (far beyond the range), and so does a run of a thousand
// digits or more, whose exponent the framework writes out wrongly.
double readLeadingDouble (const juce::String& text);

// As juce::String::getIntValue (leading blanks, an optional sign, then digits), but saturated at
// the int range where the framework's result wraps.
int readLeadingInt (const juce::String& text);
} // namespace bw
