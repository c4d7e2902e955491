#pragma once

#include "engine/Bands.h"

#include <cstdint>

namespace bw
{
// Measures an instance's loudness in the 32 shared bands, once per STFT frame, with separate
// rise (10 ms) and fall (150 ms) smoothing. `bandDb` is what the instance publishes and shows.
class Analyzer
{
public:
    static constexpr int kMaxFftSize = 4096;

    void prepare (double sampleRate, int fftSize, int hop);

    // magnitude: numBins linear magnitudes, normalised so a full-scale bin-centred sine gives 1.
    void updateBands (const float* magnitude) noexcept;

    double sampleRate = 48000.0;
    int32_t numBins = 1025;
    int32_t bandOfBin[kMaxFftSize / 2 + 1] = {};
    int32_t fallbackBin[kNumBands] = {};
    float bandDb[kNumBands] = {};
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;

private:
    // The bins of a band are contiguous: band k holds bins firstBin[k] up to endBin[k] - 1.
    int32_t firstBin[kNumBands] = {};
    int32_t endBin[kNumBands] = {};
};
} // namespace bw
