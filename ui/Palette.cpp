#include "ui/Palette.h"

#include <cmath>

namespace bw::ui
{
juce::Font font (float size, bool bold)
{
    juce::Font f (size, juce::Font::plain);
    f.setTypefaceStyle (bold ? "Bold" : "Regular");
    return f;
}

namespace
{
// The amounts are short decimals (0.04, 0.15, …) that a float holds only approximately, so a
// quotient meant to be whole can come out a few 1e-6 below it. Distinct quotients of a byte by
// 1 + k for a k with up to three decimals lie at least 1/1255 apart, far more than this slack.
constexpr double kTruncSlack = 1.0e-4;

juce::uint8 truncatedQuotient (double numerator, float amount) noexcept
{
    const double q = numerator / (1.0 + (double) amount);
    return (juce::uint8) juce::jlimit (0.0, 255.0, std::floor (q + kTruncSlack));
}

juce::uint8 brighterChannel (juce::uint8 c, float amount) noexcept
{
    // trunc (255 - x) for x >= 0 is 255 - ceil (x).
    const double x = (255.0 - c) / (1.0 + (double) amount);
    return (juce::uint8) juce::jlimit (0.0, 255.0, 255.0 - std::ceil (x - kTruncSlack));
}
} // namespace

juce::Colour brighter (juce::Colour c, float amount) noexcept
{
    amount = juce::jmax (0.0f, amount);
    return juce::Colour (brighterChannel (c.getRed(), amount), brighterChannel (c.getGreen(), amount),
                         brighterChannel (c.getBlue(), amount), c.getAlpha());
}

juce::Colour darker (juce::Colour c, float amount) noexcept
{
    amount = juce::jmax (0.0f, amount);
    return juce::Colour (truncatedQuotient (c.getRed(), amount), truncatedQuotient (c.getGreen(), amount),
                         truncatedQuotient (c.getBlue(), amount), c.getAlpha());
}

float textWidth (const juce::Font& f, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace bw::ui
