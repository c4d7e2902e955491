/*
 * Pins the colours and text measurements that the palette helpers return. The colour half sends a
 * table of inputs through brighter or darker and compares whole ARGB values, so an error of one
 * step in one channel fails. The font half checks requested properties and then measures real
 * strings, so its results depend on the fonts installed where the tests run.
 */
#include "ui/Palette.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace bw::ui;

namespace
{
struct ColourCase
{
    const char* what;
    juce::Colour input;
    bool brighten;
    // The k of the formula below. Darker by 0.1 turns 33 into 33 / 1.1 = 30, and brighter by 0.05
    // turns 3 into 255 - 252 / 1.05 = 15; with whole results like these a tiny rounding error is
    // enough to truncate to the step below.
    float amount;
    // For the row that keeps its alpha, 255 / 1.15 = 221.7 gives 0xDD, 125 / 1.15 = 108.7 gives
    // 0x6C and 51 / 1.15 = 44.3 gives 0x2C, while the alpha 0x40 is not divided.
    juce::Colour expected;
};

// Expected channels worked out by hand from trunc (255 - (255 - c) / (1 + k)) and trunc (c / (1 + k)).
const ColourCase kColourCases[] = {
    { "hovered button face", col::raised, true, 0.12f, juce::Colour (0xFF363940u) },
    { "segment hover fill", col::raised, true, 0.1f, juce::Colour (0xFF32363Du) },
    { "pressed button face", col::raised, false, 0.2f, juce::Colour (0xFF191C23u) },
    { "knob body bottom", col::raised, false, 0.35f, juce::Colour (0xFF16191Fu) },
    { "card top", col::panel, true, 0.04f, juce::Colour (0xFF1B1D21u) },
    { "card bottom", col::panel, false, 0.12f, juce::Colour (0xFF101116u) },
    { "pressed toggle", col::accent, false, 0.15f, juce::Colour (0xFFDD6C2Cu) },
    { "hovered toggle", col::accent, true, 0.1f, juce::Colour (0xFFFF8845u) },
    // Quotients that are whole numbers: a float reciprocal lands one step low on these.
    { "whole quotient, darker", juce::Colour ((juce::uint8) 33, 66, 121, (juce::uint8) 255), false, 0.1f,
      juce::Colour ((juce::uint8) 30, 60, 110, (juce::uint8) 255) },
    { "whole quotient, brighter", juce::Colour ((juce::uint8) 3, 24, 45, (juce::uint8) 255), true, 0.05f,
      juce::Colour ((juce::uint8) 15, 35, 55, (juce::uint8) 255) },
    { "alpha is kept", juce::Colour (0x40FF7D33u), false, 0.15f, juce::Colour (0x40DD6C2Cu) },
    { "zero amount changes nothing", col::outlineHi, true, 0.0f, col::outlineHi },
    { "white stays white", juce::Colours::white, true, 0.5f, juce::Colours::white },
    { "black stays black", juce::Colours::black, false, 0.5f, juce::Colours::black },
};
} // namespace

TEST (Palette, BrighterAndDarkerTruncateTheExactQuotient)
{
    for (const auto& c : kColourCases)
    {
        const auto got = c.brighten ? brighter (c.input, c.amount) : darker (c.input, c.amount);
        EXPECT_EQ (got.getARGB(), c.expected.getARGB())
            << c.what << ": got " << got.toDisplayString (true) << ", expected " << c.expected.toDisplayString (true);
    }
}

TEST (Palette, FontHasTheRequestedHeightAndStyle)
{
    const auto regular = font (12.0f, false);
    const auto bold = font (12.0f, true);
    EXPECT_FLOAT_EQ (regular.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_EQ (regular.getTypefaceStyle(), juce::String ("Regular"));
    EXPECT_EQ (bold.getTypefaceStyle(), juce::String ("Bold"));
    EXPECT_EQ (regular.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (Palette, BoldTextRendersWiderThanRegular)
{
    // The style name must reach a real bold face on this machine, not fall back to the regular one.
    const juce::String sample ("BUS-GESUNDHEIT");
    // The extra 1.0 keeps a mere rounding difference between two equal faces from passing.
    EXPECT_GT (textWidth (font (12.0f, true), sample), textWidth (font (12.0f, false), sample) + 1.0f);
}

TEST (Palette, TextWidthGrowsWithTheFontSize)
{
    const juce::String sample ("Spur");
    const float w1 = textWidth (font (10.5f, false), sample);
    const float w18 = textWidth (font (10.5f * 1.8f, false), sample);
    EXPECT_GT (w1, 10.0f);
    // Sizes 10.5 and 18.9 need not scale glyph widths exactly, so any ratio from 1.68 to 1.92 is
    // accepted.
    EXPECT_NEAR (w18 / w1, 1.8f, 0.12f);
    EXPECT_EQ (textWidth (font (12.0f, false), {}), 0.0f);
}
