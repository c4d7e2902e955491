#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace bw
{
// Text from outside (a track or file name, a peer's name, an operating system's message) as it is
// written into a line of our own: the diagnostic log, the renderer's report, picture and messages.
// Written as it is, a line feed in a name would start a line that looks like any other. So every
// control character becomes a visible escape: \n, \r, \t, \xNN for the other C0 controls and DEL,
// \uNNNN for the C1 controls (U+0080 to U+009F) and the line and paragraph separators U+2028 and
// U+2029; a byte that is no part of valid UTF-8 becomes \xNN too, so the result is always valid
// UTF-8; and the backslash that starts each escape is written \\, so nothing reads as an escape
// that was none. Everything else stays as it is.
std::string escapedText (const char* utf8, size_t numBytes);
juce::String escapedText (const juce::String& text);
} // namespace bw
