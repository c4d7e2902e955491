#include "common/SafeXml.h"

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

bool startsWith (const char* p, const char* prefix) noexcept
{
    return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
}

// Where a comment, CDATA section or processing instruction that starts at p ends: just after the
// first terminator following its opening, as the parser finds it. nullptr when it has none.
const char* endOfOpaque (const char* p, const char* opening, const char* terminator) noexcept
{
    const char* end = std::strstr (p + std::strlen (opening), terminator);
    return end != nullptr ? end + std::strlen (terminator) : nullptr;
}

// One pass over the markup, deliberately cruder than a parser so it cannot be led astray by
// quotes or comments (a '<' is not allowed inside attribute values anyway): nesting depth, with
// a start tag ending at the next '>' and self-closing when a '/' precedes it, and whether any
// processing instruction follows the first start tag. A '>' inside an attribute value can only
// make the depth count higher, never lower. A '<' inside a tag is refused outright.
//
// A markup declaration is refused wherever it stands, except inside a comment, a CDATA section
// or a processing instruction, where "<!DOCTYPE" is only text; an unterminated one of these three
// is refused. Only for this rule are they told apart, and only by their first terminator, exactly
// as the parser does before the root element: that is the one place where it reads a document
// type declaration, and there no quote or tag can hide a terminator. Further in, where a '>' in
// an attribute value can mislead this pass, a declaration it takes for text makes the parser
// refuse the document anyway.
bool markupShapeIsSafe (const char* p) noexcept
{
    int depth = 0;
    bool insideRoot = false;
    const char* opaqueUntil = p; // end of the current comment, CDATA section or instruction
    const auto enterOpaque = [&] (const char* opening, const char* terminator)
    {
        opaqueUntil = endOfOpaque (p, opening, terminator);
        return opaqueUntil != nullptr;
    };
    for (; *p != 0; ++p)
    {
        if (*p != '<')
            continue;
        const char next = p[1];
        if (next == '?')
        {
            if (insideRoot)
                return false;
            if (p >= opaqueUntil && ! enterOpaque ("<?", "?>"))
                return false;
        }
        else if (next == '!')
        {
            if (p < opaqueUntil)
                continue;
            if (startsWith (p, "<!--"))
            {
                if (! enterOpaque ("<!--", "-->"))
                    return false;
            }
            else if (startsWith (p, "<![CDATA["))
            {
                if (! enterOpaque ("<![CDATA[", "]]>"))
                    return false;
            }
            else
            {
                return false; // <!DOCTYPE, <!ENTITY, <!ELEMENT, ...
            }
        }
        else if (next == '/')
        {
            --depth;
        }
        else if (next != 0)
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
    const auto length = std::strlen (bytes);
    if (length > kMaxUntrustedXmlBytes || ! juce::CharPointer_UTF8::isValidString (bytes, (int) length))
        return nullptr;
    if (! characterReferencesInRange (bytes) || ! markupShapeIsSafe (bytes))
        return nullptr;
    return juce::parseXML (text);
}
} // namespace bw
