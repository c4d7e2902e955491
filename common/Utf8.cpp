#include "common/Utf8.h"

#include <algorithm>
#include <string>

namespace bw::utf8
{
namespace
{
bool isContinuation (unsigned char c) noexcept
{
    return (c & 0xc0) == 0x80;
}

const unsigned char* bytesOf (const juce::String& text) noexcept
{
    return reinterpret_cast<const unsigned char*> (text.toRawUTF8());
}

// The bytes exactly as they are, start to end. (Without a length, the framework's reader used to
// measure invalid text by one rule and copy it by another, past the end of what it allocated:
// patches/juce/0011.)
juce::String fromBytes (const unsigned char* start, const unsigned char* end)
{
    return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (start)),
                         juce::CharPointer_UTF8 (reinterpret_cast<const char*> (end)));
}
} // namespace

int sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    if (p >= end)
        return 0;
    const auto lead = p[0];
    if (lead < 0x80)
        return 1;
    // The second byte's range rules out overlong forms (after E0, F0), surrogates (after ED) and
    // values above U+10FFFF (after F4) in one check (Unicode's table of well-formed sequences).
    int length = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (! isContinuation (p[i]))
            return 0;
    return length;
}

juce::String repaired (const juce::String& text)
{
    const auto* p = bytesOf (text);
    const auto* end = p + storedBytes (text);
    std::string out;
    out.reserve ((size_t) (end - p));
    bool changed = false;
    while (p < end)
    {
        if (const int n = sequenceLength (p, end); n > 0)
        {
            out.append (reinterpret_cast<const char*> (p), (size_t) n);
            p += n;
        }
        else
        {
            out += "\xef\xbf\xbd"; // U+FFFD REPLACEMENT CHARACTER
            ++p;
            changed = true;
        }
    }
    return changed ? fromBytes (reinterpret_cast<const unsigned char*> (out.data()),
                                reinterpret_cast<const unsigned char*> (out.data() + out.size()))
                   : text;
}

juce::String prefixWithinBytes (const juce::String& text, size_t maxBytes)
{
    const auto* start = bytesOf (text);
    const auto* end = start + storedBytes (text);
    const auto* p = start;
    while (p < end)
    {
        // A byte that is no character of its own is kept as one, so invalid text is cut too.
        const auto n = (size_t) std::max (1, sequenceLength (p, end));
        if ((size_t) (p - start) + n > maxBytes)
            break;
        p += n;
    }
    return p == end ? text : fromBytes (start, p);
}

juce::String prefixWithinUtf16Units (const juce::String& text, size_t maxUnits)
{
    const auto* start = bytesOf (text);
    const auto* end = start + storedBytes (text);
    const auto* p = start;
    size_t units = 0;
    while (p < end)
    {
        const int n = std::max (1, sequenceLength (p, end));
        const size_t charUnits = n == 4 ? 2 : 1;
        if (units + charUnits > maxUnits)
            break;
        units += charUnits;
        p += n;
    }
    return p == end ? text : fromBytes (start, p);
}
} // namespace bw::utf8
