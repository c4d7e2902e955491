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

// The same pair of channels as one complex signal: out[2i] = window[i] * left[i] and out[2i + 1] =
// window[i] * right[i], returning the largest |out| as windowAndPeak does.
float windowPairAndPeak (float* out, const float* window, const float* left, const float* right, int count) noexcept;

// mag[k] for k = 0..bins-1 (bins at most n/2 + 1) from the n complex bins z of one transform of
// left + i right: the two channels' bins are (z[k] + conj z[n-k]) / 2 and (z[k] - conj z[n-k]) / 2i,
// so with z[k] = a + ib and z[n-k] = c + id (z[0] and z[n/2] their own partners), their mid
// (left + right) / 2 is (re + i im) / 4 with re = (a + c) + (b + d), im = (b - d) + (c - a), and
// mag[k] = (scale / 4) * sqrt (re * re + im * im).
void pairMidMagnitudes (float* mag, const float* z, int n, int bins, float scale) noexcept;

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

// Scales the n complex bins of a transform of left + i right by the gains of bins 0..n/2: bin k
// and bin n - k by gain[k], the same real filter on both channels, so the inverse transform's
// real and imaginary parts are the two channels filtered.
void applyPairBinGains (float* z, const float* gain, int n) noexcept;

// accL[i] += frame[i] * window[i] and accR[i] += the same: a mono frame into both accumulators.
void overlapAddTwice (float* accL, float* accR, const float* frame, const float* window, int count) noexcept;
// accL[i] += frame[2i] * window[i] and accR[i] += frame[2i + 1] * window[i]: a stereo frame's two
// channels, interleaved, into their accumulators.
void overlapAddPair (float* accL, float* accR, const float* frame, const float* window, int count) noexcept;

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
    float (*windowPairAndPeak) (float*, const float*, const float*, const float*, int) noexcept;
    void (*pairMidMagnitudes) (float*, const float*, int, int, float) noexcept;
    void (*applyPairBinGains) (float*, const float*, int) noexcept;
    void (*overlapAddPair) (float*, float*, const float*, const float*, int) noexcept;
};
std::vector<FrameLoopBuild> frameLoopBuilds();
} // namespace bw
