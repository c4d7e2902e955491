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
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
        return nullptr;
    if (! characterReferencesInRange (bytes))
        return nullptr;
    return juce::parseXML (text);
}
} // namespace bw
