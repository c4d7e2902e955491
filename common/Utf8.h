#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>

namespace bw::utf8
{
// Names from outside (a file name, a host's track name, a peer's slot) are bytes that only claim
// to be UTF-8. juce::String keeps such bytes as they came, and converters further on (a host's
// UTF-16 conversion, a report read as UTF-8) may throw on them or misread them.

// The text of a fixed field of bytes from outside (a bus slot's name, a message the C library
// wrote into a buffer): up to its first zero byte or the end of the field, byte for byte. The
// field bounds what is read, so a field without a zero byte is read no further.
template <size_t N> juce::String fromField (const char (&field)[N])
{
    return juce::String (juce::CharPointer_UTF8 (field), juce::CharPointer_UTF8 (field + strnlen (field, N)));
}

// How many bytes the string holds. juce::String::getNumBytesAsUTF8 counts by decoding, and stops
// early at a byte that is no UTF-8.
inline size_t storedBytes (const juce::String& text) noexcept
{
    return std::strlen (text.toRawUTF8());
}

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at p, or 0 where there is
// none: a stray continuation byte, a sequence cut short, an overlong form, a UTF-16 surrogate or
// a value above U+10FFFF. Reads no further than end.
int sequenceLength (const unsigned char* p, const unsigned char* end) noexcept;

// The text with each byte that is no part of a well-formed sequence replaced by U+FFFD, so that
// it is valid UTF-8; valid text comes back unchanged.
juce::String repaired (const juce::String& text);

// The longest start of text that takes at most maxBytes of UTF-8, cut between two characters.
juce::String prefixWithinBytes (const juce::String& text, size_t maxBytes);

// The longest start of valid text that takes at most maxUnits UTF-16 code units (a character
// beyond U+FFFF takes two), cut between two characters.
juce::String prefixWithinUtf16Units (const juce::String& text, size_t maxUnits);
} // namespace bw::utf8
