/*
 * Turns an overlap in dB into a fill colour, a text colour for that fill and a matching legend
 * ramp, all from the same two stops.
 */
#include "ui/MatrixColours.h"

#include "ui/Palette.h"

#include <cmath>

namespace bw::ui
{
namespace
{
constexpr float kRampMidDb = 6.0f;
constexpr float kRampTopDb = 12.0f;
} // namespace

juce::Colour matrixCellColour (float overlapDb) noexcept
{
    // NaN is replaced first, as it would pass through jlimit.
    const float f = juce::jlimit (0.0f, kRampTopDb, std::isnan (overlapDb) ? 0.0f : overlapDb);
    if (f <= kRampMidDb)
        return col::bg.interpolatedWith (col::accent, f / kRampMidDb);

    // For example 9 dB lies halfway between accent and hot.
    return col::accent.interpolatedWith (col::hot, (f - kRampMidDb) / (kRampTopDb - kRampMidDb));
}

juce::Colour matrixTextColour (juce::Colour fill) noexcept
{
    // Perceived brightness (HSP model) of the fill decides.
    const float r = fill.getFloatRed();
    const float g = fill.getFloatGreen();
    const float b = fill.getFloatBlue();
    const bool bright = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.55f;
    return bright ? col::bg : col::text.withAlpha ((juce::uint8) 0xCC);
}

juce::ColourGradient matrixLegendGradient (float x0, float x1)
{
    juce::ColourGradient ramp (col::bg, x0, 0.0f, col::hot, x1, 0.0f, false);
    // 6 / 12 places accent at 0.5, matching matrixCellColour().
    ramp.addColour (kRampMidDb / kRampTopDb, col::accent);
    return ramp;
}
} // namespace bw::ui
