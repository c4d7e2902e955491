/*
 * Walks the bytes one UTF-8 sequence at a time, copying harmless ones and escaping the rest; the
 * string overload wraps the byte overload.
 */
#include "common/EscapedText.h"

#include "common/Utf8.h"

#include <cstdio>

namespace bw
{
std::string escapedText (const char* utf8, size_t numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (utf8);
    const auto* end = p + numBytes;
    std::string out;
    out.reserve (numBytes);
    char code[8];
    auto escape = [&] (const char* format, unsigned int value)
    { out.append (code, (size_t) std::snprintf (code, sizeof (code), format, value)); };

    while (p < end)
    {
        const auto c = *p;
        // Measured before the tests below: once length 0 is ruled out, a lead of 0xc2 or 0xe2
        // guarantees that p[1], or p[1] and p[2], lie before end. E2 80 A8 gives 0x2000 + 0xa8 -
        // 0x80 = 0x2028.
        const int length = utf8::sequenceLength (p, end);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (length == 0 || c < 0x20 || c == 0x7f)
            escape ("\\x%02x", c);
        else if (c == 0xc2 && p[1] <= 0x9f) // U+0080..U+009F
            escape ("\\u%04x", p[1]);
        else if (c == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9)) // U+2028, U+2029
            escape ("\\u%04x", 0x2000u + p[2] - 0x80u);
        else
            out.append (reinterpret_cast<const char*> (p), (size_t) length);
        // An invalid byte advances by one, so the byte after it is examined afresh.
        p += length > 0 ? length : 1;
    }
    return out;
}

juce::String escapedText (const juce::String& text)
{
    const auto escaped = escapedText (text.toRawUTF8(), utf8::storedBytes (text));
    // Valid UTF-8 by construction, so the framework's reader takes it as it is.
    return juce::String::fromUTF8 (escaped.data(), (int) escaped.size());
}
} // namespace bw
