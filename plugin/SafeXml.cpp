#include "plugin/SafeXml.h"

#include <cstring>

namespace bw
{
namespace
{
constexpr juce::int64 kMaxCodePoint = 0x10FFFF;

bool characterReferencesInRange (const char* text) noexcept
{
    for (const char* p = std::strstr (text, "&#"); p != nullptr; p = std::strstr (p, "&#"))
    {
        p += 2;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        juce::int64 value = 0;
        for (;; ++p)
        {
            int digit = -1;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (hex && *p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (hex && *p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + digit;
            if (value > kMaxCodePoint)
                return false;
        }
    }
    return true;
}

// One pass over the markup, deliberately cruder than a parser so it cannot be led astray by
// quotes or comments (a '<' is not allowed inside attribute values anyway): nesting depth, with
// a start tag ending at the next '>' and self-closing when a '/' precedes it, and whether any
// processing instruction follows the first start tag. A '>' inside an attribute value can only
// make the depth count higher, never lower. A '<' inside a tag is refused outright.
bool markupShapeIsSafe (const char* p) noexcept
{
    int depth = 0;
    bool insideRoot = false;
    for (; *p != 0; ++p)
    {
        if (*p != '<')
            continue;
        const char next = p[1];
        if (next == '?')
        {
            if (insideRoot)
                return false;
        }
        else if (next == '/')
        {
            --depth;
        }
        else if (next != '!' && next != 0)
        {
            insideRoot = true;
            const char* end = p + 1 + std::strcspn (p + 1, "<>");
            if (*end == 0)
                return true; // an unterminated tag: the parser refuses it
            if (*end == '<')
                return false; // never well-formed, and it could hide an instruction
            if (end[-1] != '/' && ++depth > kMaxXmlDepth)
                return false;
            p = end;
        }
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
        return nullptr;
    if (! characterReferencesInRange (bytes) || ! markupShapeIsSafe (bytes))
        return nullptr;
    return juce::parseXML (text);
}
} // namespace bw
