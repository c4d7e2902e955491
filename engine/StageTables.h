#pragma once

#include "engine/AlignedFloats.h"
#include "model/Bands.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bw
{
// What every short-time stage of one transform length and sample rate reads and nobody writes:
// the window, the synthesis window with its scales folded in, and the map from bins to the band
// gains they interpolate. Made once per process for each length and rate and shared, so that 64
// instances read one copy, which stays in cache, instead of 64 that push each other out of it.
struct StageTables
{
    // The tables for 2^order samples at sampleRate; made on first use (allocates and takes a lock,
    // so never on the audio thread), shared with every stage that asks for the same. synthesisScale
    // is folded into the synthesis window.
    static std::shared_ptr<const StageTables> get (double sampleRate, int order, float synthesisScale);

    double sampleRate = 0.0;
    int32_t order = 0;
    int32_t fftSize = 0;
    float synthesisScale = 0.0f;
    AlignedFloats window;                // periodic Hann, analysis and synthesis alike
    AlignedFloats scaledSynthesisWindow; // window × synthesisScale
    float windowNorm = 1.0f;             // 2 / (sum of the window)
    // A bin interpolates its gain between the lower band whose centre lies at or below it and the
    // next one: band b's bins are bandBinStart[b] up to bandBinStart[b + 1] - 1 (none where no
    // bin lies between two centres), and binFrac (N/2 + 1) is each bin's weight towards the next.
    int32_t bandBinStart[kNumBands + 1] = {};
    AlignedFloats binFrac;

private:
    void build();
};
} // namespace bw
