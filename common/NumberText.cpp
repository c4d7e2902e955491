#include "common/NumberText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace bw
{
namespace
{
// The framework keeps this many significant digits (one more than a double holds, for rounding)
// and drops the rest, counting the dropped ones before the point into the exponent.
constexpr int kMaxSignificantDigits = 18;

// Exponents are summed in 64 bits and held at this bound: far beyond the double range, far below
// any overflow, and beyond every exponent the framework itself reads without overflowing.
constexpr juce::int64 kExponentBound = 1000000000000;

// Sign, digits, point, 'e', exponent sign, three exponent digits (the range ends at 1e±309) and
// the terminator.
constexpr size_t kMaxNumberChars = 1 + kMaxSignificantDigits + 1 + 1 + 1 + 3 + 1;

struct Bytes
{
    const char* p;
    const char* end;

    bool at (char c) const noexcept { return p < end && *p == c; }
    bool atDigit() const noexcept { return p < end && *p >= '0' && *p <= '9'; }
    bool atSign() const noexcept { return at ('-') || at ('+'); }

    // Whether the next three bytes spell word (lower case) in any case.
    bool atWord (const char* word) const noexcept
    {
        if (end - p < 3)
            return false;
        for (int i = 0; i < 3; ++i)
            if ((p[i] | 0x20) != word[i])
                return false;
        return true;
    }
};

Bytes bytesOf (const juce::String& text) noexcept
{
    const char* p = text.toRawUTF8();
    return { p, p + std::strlen (p) };
}

// The character at b and its length in bytes (UTF-8 decoded within its bounds); a length of 0
// where no whole character starts.
struct Character
{
    juce::juce_wchar value;
    int bytes;
};

Character characterAt (const Bytes& b) noexcept
{
    const auto lead = (unsigned char) *b.p;
    if (lead < 0x80)
        return { lead, 1 };
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || b.end - b.p <= extra)
        return { 0, 0 };
    auto c = (juce::juce_wchar) (lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i)
    {
        const auto next = (unsigned char) b.p[i];
        if ((next & 0xC0) != 0x80)
            return { 0, 0 };
        c = (c << 6) | (next & 0x3F);
    }
    return { c, extra + 1 };
}

// Leading white space is what the framework skips: characters for which its isWhitespace holds.
void skipWhitespace (Bytes& b) noexcept
{
    while (b.p < b.end)
    {
        const auto c = characterAt (b);
        if (c.bytes == 0 || ! juce::CharacterFunctions::isWhitespace (c.value))
            return;
        b.p += c.bytes;
    }
}

// The digits of an exponent, saturated.
juce::int64 readExponentDigits (Bytes& b) noexcept
{
    juce::int64 value = 0;
    for (; b.atDigit(); ++b.p)
        value = std::min (value * 10 + (*b.p - '0'), kExponentBound);
    return value;
}

void appendExponentDigits (char* number, size_t& length, int exponent) noexcept
{
    number[length++] = (char) ('0' + exponent / 100);
    number[length++] = (char) ('0' + exponent / 10 % 10);
    number[length++] = (char) ('0' + exponent % 10);
}

double cLocaleStrtod (const char* number) noexcept
{
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    return strtod_l (number, nullptr, cLocale);
}
} // namespace

double readLeadingDouble (const juce::String& text)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto b = bytesOf (text);
    skipWhitespace (b);

    char number[kMaxNumberChars] = {};
    size_t length = 0;
    const bool negative = b.at ('-');
    if (negative)
        number[length++] = '-';
    if (b.atSign())
        ++b.p;

    if (b.atWord ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (b.atWord ("inf"))
        return negative ? -inf : inf;

    int significant = 0;
    juce::int64 droppedIntegerDigits = 0;
    bool point = false, leadingZeros = false;
    for (; b.atDigit() || (b.at ('.') && ! point); ++b.p)
    {
        if (*b.p == '.')
            point = true;
        else if (significant >= kMaxSignificantDigits)
        {
            if (! point)
                droppedIntegerDigits = std::min (droppedIntegerDigits + 1, kExponentBound);
            continue;
        }
        else if (! point && significant == 0 && *b.p == '0')
        {
            leadingZeros = true;
            continue;
        }
        else
        {
            ++significant;
        }
        number[length++] = *b.p;
    }
    if (significant == 0 && ! leadingZeros)
        return 0.0;

    juce::int64 exponent = droppedIntegerDigits;
    const bool exponentWritten = b.at ('e') || b.at ('E');
    if (exponentWritten)
    {
        ++b.p;
        const bool negativeExponent = b.at ('-');
        if (b.atSign())
            ++b.p;
        const auto digits = readExponentDigits (b);
        exponent += negativeExponent ? -digits : digits;
    }
    if (exponent < std::numeric_limits<double>::min_exponent10 - 1)
        return negative ? -0.0 : 0.0;
    if (exponent > std::numeric_limits<double>::max_exponent10 + 1)
        return negative ? -inf : inf;
    if (exponentWritten || exponent > 0)
    {
        number[length++] = 'e';
        if (exponent < 0)
            number[length++] = '-';
        appendExponentDigits (number, length, (int) std::abs (exponent));
    }
    number[length] = 0;
    return cLocaleStrtod (number);
}

int readLeadingInt (const juce::String& text)
{
    auto b = bytesOf (text);
    skipWhitespace (b);
    const bool negative = b.at ('-');
    if (b.atSign())
        ++b.p;
    juce::int64 magnitude = 0;
    for (; b.atDigit(); ++b.p)
        magnitude =
            std::min<juce::int64> (magnitude * 10 + (*b.p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    const auto value = negative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}
} // namespace bw
