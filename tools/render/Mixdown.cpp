/*
 * Measures both mixes first, then scales them together if the louder one passes the ceiling.
 */
#include "tools/render/Mixdown.h"

namespace bw::render
{
MixGuard guardMixes (Mixes& mixes)
{
    MixGuard guard;
    const float peakOriginal = mixes.original.getMagnitude (0, mixes.original.getNumSamples());
    const float peakProcessed = mixes.processed.getMagnitude (0, mixes.processed.getNumSamples());
    // Silence is reported as -240 dB, not minus infinity.
    guard.peakOriginalDb = juce::Decibels::gainToDecibels (peakOriginal, -240.0f);
    guard.peakProcessedDb = juce::Decibels::gainToDecibels (peakProcessed, -240.0f);

    const float peak = juce::jmax (peakOriginal, peakProcessed);
    const float ceiling = juce::Decibels::decibelsToGain (kMixCeilingDb);
    if (peak > ceiling)
    {
        // If the ceiling were 0.9, peaks of 1.2 and 0.6 would become 0.9 and 0.45.
        const float gain = ceiling / peak;
        mixes.original.applyGain (gain);
        mixes.processed.applyGain (gain);
        guard.gainDb = juce::Decibels::gainToDecibels (gain);
    }
    return guard;
}
} // namespace bw::render
