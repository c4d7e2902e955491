#include "common/NumberText.h"

#include <limits>

namespace bw
{
namespace
{
// Any exponent with more significant digits than this is far beyond double range either way.
constexpr int kMaxExponentDigits = 4;
} // namespace

double readLeadingDouble (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    // Copy the leading number, shortening an overlong exponent to the same effect.
    juce::String number;
    auto take = [&] { number += p.getAndAdvance(); };
    if (*p == '-' || *p == '+')
        take();
    // Without a digit or point ahead there is no exponent to overflow: "nan", "inf" or no number.
    if (! p.isDigit() && *p != '.')
        return text.getDoubleValue();
    bool point = false;
    while (p.isDigit() || (*p == '.' && ! point))
    {
        point = point || *p == '.';
        take();
    }
    if (*p == 'e' || *p == 'E')
    {
        take();
        if (*p == '-' || *p == '+')
            take();
        while (*p == '0' && (p + 1).isDigit())
            ++p;
        int digits = 0;
        for (; p.isDigit(); ++p)
            if (++digits <= kMaxExponentDigits)
                number += *p;
        if (digits > kMaxExponentDigits)
            number =
                number.dropLastCharacters (kMaxExponentDigits) + juce::String::repeatedString ("9", kMaxExponentDigits);
    }
    return number.getDoubleValue();
}

int readLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    juce::int64 magnitude = 0;
    for (; p.isDigit(); ++p)
        magnitude =
            std::min<juce::int64> (magnitude * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}
} // namespace bw
