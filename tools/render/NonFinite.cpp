/*
 * Scans a float stem block by block for its earliest NaN or infinity and words the finding for the
 * user.
 */
#include "tools/render/NonFinite.h"

#include "tools/render/Text.h"

#include <cmath>

namespace bw::render
{
namespace
{
constexpr int kScanFrames = 1 << 14;
}

juce::String NonFiniteSample::describe() const
{
    // NaN has to be tested first: it fails value > 0 and would be called minus infinity.
    const auto what = std::isnan (value) ? juce::String ("NaN") : (value > 0.0f ? "+" : "-") + "unendlich"_u8;
    return "Frame " + juce::String (frame) + " (Kanal " + juce::String (channel + 1) + ") ist " + what +
           "; nur endliche Samples lassen sich rendern";
}

NonFiniteSample findNonFinite (juce::AudioFormatReader& reader, juce::int64 numSamples)
{
    NonFiniteSample found;
    if (! reader.usesFloatingPointData)
        return found;

    const int channels = (int) reader.numChannels;
    juce::AudioBuffer<float> block (channels, kScanFrames);
    for (juce::int64 start = 0; start < numSamples; start += kScanFrames)
    {
        // The last block may be short: 20000 frames are read as 16384 and 3616.
        const int count = (int) juce::jmin ((juce::int64) kScanFrames, numSamples - start);
        reader.read (&block, 0, count, start, true, true);
        // Going frame by frame across the channels makes the first hit the earliest frame.
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < channels; ++ch)
                if (const float v = block.getSample (ch, i); ! std::isfinite (v))
                    return { start + i, ch, v };
    }
    return found;
}
} // namespace bw::render
