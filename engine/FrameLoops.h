#pragma once

#include "model/Bands.h"

#include <vector>

namespace bw
{
// The per-sample and per-bin loops of a frame and of the mix: with the transforms, they are what
// a frame costs. On x86-64 each exists twice, for the baseline instruction set and for AVX2, and
// the processor's own is picked once when the library is loaded. Both compute every element with
// the same operations in the same order (no fused multiply-add, no reassociation), so the results
// are the same bit for bit on every machine.

// out[i] = window[i] * in[i], returning the largest |out[i]| (a NaN is passed over, an infinity
// returned as it is).
float windowAndPeak (float* out, const float* window, const float* in, int count) noexcept;

// mag[k] = scale * |(left[k] + right[k]) / 2| for the interleaved bins k = 0..bins-1.
void midMagnitudes (float* mag, const float* left, const float* right, int bins, float scale) noexcept;

// gain[k] for bins 0..bins-1: the band gain (dB) interpolated between band b and b + 1 by
// frac[k] for the bins of band b (bandBinStart[b] up to bandBinStart[b + 1] - 1), as a linear
// gain, or 1 minus it with delta. The bins of the top band must all have frac 0 (StageTables).
void bandGainsToBinGains (float* gain, const float* bandGainDb, const int* bandBinStart, const float* frac, int bins,
                          bool delta) noexcept;

// The same for a table that holds what bandGainsToBinGains made of previousDb with the same
// delta: only the bins of bands whose gains moved (bit for bit) are worked out again. Band gains
// often move in a few bands only, where a cut comes or goes.
void updateBinGains (float* gain, const float* bandGainDb, const float* previousDb, const int* bandBinStart,
                     const float* frac, int bins, bool delta) noexcept;

// Scales the interleaved bins 0..bins-1 by their gains.
void applyBinGains (float* spectrum, const float* gain, int bins) noexcept;

// acc[i] += frame[i] * window[i]; the second form adds the same into two accumulators.
void overlapAdd (float* acc, const float* frame, const float* window, int count) noexcept;
void overlapAddTwice (float* accL, float* accR, const float* frame, const float* window, int count) noexcept;

// One channel of a run at a settled mix: io[i] becomes wetAcc[i] * wet + dryFifo[i] * dry, the
// input takes the dry sample's place and the accumulator cell is cleared. With record not null
// the input is also written to record[i], in the same pass.
void mixChannel (float* io, float* dryFifo, float* wetAcc, float* record, int count, float wet, float dry) noexcept;
// The hand-written loops of every build this processor runs, the baseline's first (and AVX2's
// where it has it), for the check that all give the same floats bit for bit.
struct FrameLoopBuild
{
    const char* name;
    float (*windowAndPeak) (float*, const float*, const float*, int) noexcept;
    void (*midMagnitudes) (float*, const float*, const float*, int, float) noexcept;
    void (*applyBinGains) (float*, const float*, int) noexcept;
};
std::vector<FrameLoopBuild> frameLoopBuilds();
} // namespace bw
