#pragma once

#include "model/Bands.h"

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
    // levelOffsetDb is added to every band's level: the magnitudes of a frame that was scaled down
    // to keep its transforms finite lie that far below the true ones.
    void updateBands (const float* magnitude, float levelOffsetDb = 0.0f) noexcept;

    // The bins of the transform length: N/2 + 1, N at most 4096.
    int32_t numBins = 1025;
    // updateBands reads magnitudes 0..binsRead-1 only: the bins from 18 kHz up (a quarter of
    // them at 48 kHz) belong to no band, so a frame need not work them out.
    int32_t binsRead = 1025;
    // For a band that holds no bin: the bin whose level stands for it; -1 for bands with bins.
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
