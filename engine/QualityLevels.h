#pragma once

#include <cmath>

namespace bw
{
// The engine's three quality levels, by the "quality" parameter's index. The overlap-add of the
// STFT stage hands out each sample one transform length after it came in, so a level's transform
// length is also the latency the host is told.
struct QualityLevel
{
    const char* name; // the parameter's choice text, as the log and the status line name the level
    int fftOrder;
    int fftSize; // samples, 2^fftOrder
};

inline constexpr int kNumQualityLevels = 3;
inline constexpr int kDefaultQualityLevel = 1;

inline constexpr QualityLevel kQualityLevels[kNumQualityLevels] = {
    { "Eco", 10, 1024 },
    { "Standard", 11, 2048 },
    { "HQ", 12, 4096 },
};

static_assert (kQualityLevels[0].fftSize == 1 << kQualityLevels[0].fftOrder &&
               kQualityLevels[1].fftSize == 1 << kQualityLevels[1].fftOrder &&
               kQualityLevels[2].fftSize == 1 << kQualityLevels[2].fftOrder);

// The level a raw "quality" value selects: the nearest integer (halves away from zero), clamped
// to the levels. A value that is no finite number (a host may send anything) selects the default.
inline int qualityLevelFromValue (float rawQuality) noexcept
{
    if (! std::isfinite (rawQuality))
        return kDefaultQualityLevel;
    if (rawQuality <= 0.0f)
        return 0;
    if (rawQuality >= (float) (kNumQualityLevels - 1))
        return kNumQualityLevels - 1;
    // Between 0 and the top level the sum in double is exact, so truncating it rounds halves
    // away from zero as std::lround does, without a library call in every audio block.
    return (int) ((double) rawQuality + 0.5);
}

// A level's row; a number that is no level gives the default level's.
inline const QualityLevel& qualityLevel (int level) noexcept
{
    return kQualityLevels[level >= 0 && level < kNumQualityLevels ? level : kDefaultQualityLevel];
}

// What the host is told for a level, and the engine's delay at that level.
inline int latencySamplesForLevel (int level) noexcept
{
    return qualityLevel (level).fftSize;
}
} // namespace bw
