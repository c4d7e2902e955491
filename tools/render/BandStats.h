#pragma once

#include "model/Bands.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace bw::render
{
// Band levels of one analysis frame, in the plug-in's 32-band layout, in dB.
using BandFrame = std::array<float, bw::kNumBands>;

// The four regions the report summarises the 32 bands in: eight bands each, about two octaves.
struct BandRegion
{
    const char* name;
    int firstBand;
    int lastBand;
};

inline constexpr int kNumRegions = 4;
inline constexpr BandRegion kRegions[kNumRegions] = {
    { "Tiefen", 0, 7 },
    { "Untere Mitten", 8, 15 },
    { "Mitten", 16, 23 },
    { "Höhen", 24, 31 },
};

struct Reduction
{
    float averageDb = 0.0f;
    float peakDb = 0.0f;
    int activeFrames = 0; // frames in which the original reached the gate in this region
};

// Energy mean over all frames, in dB; -240 dB when there are none.
BandFrame meanLevels (const std::vector<BandFrame>& frames);

// Per frame, the original's level summed over the region's bands minus the processed one's;
// averaged (in dB) and maximised over the frames in which the original reaches the gate.
Reduction regionReduction (const std::vector<BandFrame>& original, const std::vector<BandFrame>& processed,
                           const BandRegion& region);

// Per band, the mean of original minus processed over the frames in which the original band
// reaches the gate; 0 for a band that never does.
BandFrame bandReduction (const std::vector<BandFrame>& original, const std::vector<BandFrame>& processed);

inline juce::String regionName (const BandRegion& region)
{
    return juce::String::fromUTF8 (region.name);
}

double regionLowHz (const BandRegion& region);
double regionHighHz (const BandRegion& region);
} // namespace bw::render
