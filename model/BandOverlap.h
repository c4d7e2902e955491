#pragma once

#include "model/Bands.h"

#include <algorithm>

namespace bw
{
// How strongly two tracks collide: in each band the level at which both are present (the
// quieter of the two), the loudest of those over all bands, not below kNothingDb, measured in dB
// above the collision gate. 0 dB means the loudest common band just reaches the gate; below 0,
// no common band does. band is the band that gives it (the lowest one on a tie). Symmetric in
// a and b.
struct BandOverlap
{
    float db = kNothingDb - kGateDb;
    int band = 0;
};

inline BandOverlap worstBandOverlap (const float* aDb, const float* bDb) noexcept
{
    float worst = kNothingDb;
    int worstBand = 0;
    for (int k = 0; k < kNumBands; ++k)
    {
        const float common = std::min (aDb[k], bDb[k]);
        if (common > worst)
        {
            worst = common;
            worstBand = k;
        }
    }
    return { worst - kGateDb, worstBand };
}
} // namespace bw
