#pragma once

#include <cmath>

namespace bw
{
// The band layout every per-band array of the program shares: 32 bands spaced logarithmically
// from 40 Hz to 18 kHz (450 = 18000 / 40), band 0 lowest.
inline constexpr int kNumBands = 32;
inline constexpr double kLowestHz = 40.0;
inline constexpr double kBandSpan = 450.0;

// Level for "nothing measured yet"; digital silence measures about -120 dB.
inline constexpr float kNothingDb = -240.0f;
inline constexpr float kSilenceDb = -120.0f;

// The gate above which two tracks count as colliding in a band.
inline constexpr float kGateDb = -55.0f;

inline double bandEdgeHz (int k) noexcept
{
    return kLowestHz * std::pow (kBandSpan, (double) k / kNumBands);
}

inline double bandCentreHz (int k) noexcept
{
    return kLowestHz * std::pow (kBandSpan, ((double) k + 0.5) / kNumBands);
}
} // namespace bw
