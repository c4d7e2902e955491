/*
 * Finds the first NaN or infinity in a block of samples and words it as a German message for the
 * user.
 */
#include "tools/render/NonFinite.h"

#include "tools/render/Text.h"

#include <cmath>

namespace bw::render
{
juce::String NonFiniteSample::describe() const
{
    const auto what = std::isnan (value) ? juce::String ("NaN") : (value > 0.0f ? "+" : "-") + "unendlich"_u8;
    return "Frame " + juce::String (frame) + " (Kanal " + juce::String (channel + 1) + ") ist " + what +
           "; nur endliche Samples lassen sich rendern";
}

NonFiniteSample findNonFinite (const juce::AudioBuffer<float>& block, int count, juce::int64 firstFrame)
{
    // Frames run outside and channels inside, so the earliest frame wins, and within that frame
    // the lowest channel.
    for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            if (const float v = block.getSample (ch, i); ! std::isfinite (v))
                return { firstFrame + i, ch, v };
    return {};
}
} // namespace bw::render
