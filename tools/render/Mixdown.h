#pragma once

#include "tools/render/Results.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace bw::render
{
// The sum of the original stems and the sum of the processed ones, stereo, as long as the longest
// stem; a mono stem goes equally into both sides.
struct Mixes
{
    juce::AudioBuffer<float> original;
    juce::AudioBuffer<float> processed;
};

// Brings the louder of the two mixes down to kMixCeilingDb when it peaks above it. Both mixes get
// the same factor, so the comparison stays fair: the level difference the ducking made is still
// there, only the headroom changes.
MixGuard guardMixes (Mixes& mixes);
} // namespace bw::render
