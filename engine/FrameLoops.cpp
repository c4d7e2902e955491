#include "engine/FrameLoops.h"

#include "common/CpuFeatures.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if BW_HAS_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace bw
{
namespace
{
// The loops, once each; below, every one is built for both targets and picked by cpu::hasAvx2.

BW_INLINE_INTO_BOTH void midPowers (float* mag, const float* left, const float* right, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const float re = 0.5f * (left[2 * k] + right[2 * k]);
        const float im = 0.5f * (left[2 * k + 1] + right[2 * k + 1]);
        mag[k] = re * re + im * im;
    }
}

// Band by band, so the inner loop has no lookups and vectorises: the bins of bands
// firstBand..endBand-1. Every bin's gain comes from its own operations alone, so a table worked
// out in parts is the same bit for bit as one worked out at once.
BW_INLINE_INTO_BOTH void interpolatedBinGains (float* gain, const float* bandGainDb, const int* bandBinStart,
                                               const float* frac, int firstBand, int endBand, bool delta) noexcept
{
    const int from = bandBinStart[firstBand];
    const int to = bandBinStart[endBand];
    for (int b = firstBand; b < endBand; ++b)
    {
        const float g = bandGainDb[b];
        const float step = bandGainDb[std::min (b, kNumBands - 2) + 1] - g;
        for (int k = bandBinStart[b]; k < bandBinStart[b + 1]; ++k)
            gain[k] = g + step * frac[k];
    }
    decibelsToGainInPlace (gain + from, to - from);
    if (delta)
        for (int k = from; k < to; ++k)
            gain[k] = 1.0f - gain[k];
}

BW_INLINE_INTO_BOTH void applyGains (float* spectrum, const float* gain, int bins) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        spectrum[2 * i] *= gain[i];
        spectrum[2 * i + 1] *= gain[i];
    }
}

BW_INLINE_INTO_BOTH void addWindowed (float* acc, const float* frame, const float* window, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        acc[i] += frame[i] * window[i];
}

BW_INLINE_INTO_BOTH void addWindowedTwice (float* accL, float* accR, const float* frame, const float* window,
                                           int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float s = frame[i] * window[i];
        accL[i] += s;
        accR[i] += s;
    }
}

// It needs no saturation: rounding is monotonic, and for every float m in [0, 1] the mix of two
// largest floats, FLT_MAX * m + FLT_MAX * (1 - m), stays finite, with or without a fused
// multiply-add (checked over all of them), so the mix of any two finite signals does. The level
// cross-fade is the same sum.
BW_INLINE_INTO_BOTH void mixInto (float* __restrict io, float* __restrict dryFifo, float* __restrict wetAcc, int count,
                                  float wet, float dry) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float in = io[i];
        io[i] = wetAcc[i] * wet + dryFifo[i] * dry;
        dryFifo[i] = in;
        wetAcc[i] = 0.0f;
    }
}

// The four arrays never overlap (the host's buffer, the stage's FIFO and accumulator, the
// owner's record); without saying so the compiler checks every pair before each run, which
// costs a block of 32 samples more than the loop.
BW_INLINE_INTO_BOTH void mixAndRecord (float* __restrict io, float* __restrict dryFifo, float* __restrict wetAcc,
                                       float* __restrict record, int count, float wet, float dry) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float in = io[i];
        io[i] = wetAcc[i] * wet + dryFifo[i] * dry;
        dryFifo[i] = in;
        wetAcc[i] = 0.0f;
        record[i] = in;
    }
}

// Both forms, picked once per run instead of per sample.
BW_INLINE_INTO_BOTH void mixRecording (float* io, float* dryFifo, float* wetAcc, float* record, int count, float wet,
                                       float dry) noexcept
{
    if (record != nullptr)
        mixAndRecord (io, dryFifo, wetAcc, record, count, wet, dry);
    else
        mixInto (io, dryFifo, wetAcc, count, wet, dry);
}

#if BW_HAS_AVX2_BUILDS
BW_AVX2_BUILD float windowAndPeakAvx2 (float* out, const float* window, const float* in, int count) noexcept
{
    int i = 0;
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    __m256 peaks = _mm256_setzero_ps();
    for (; i + 8 <= count; i += 8)
    {
        const __m256 v = _mm256_mul_ps (_mm256_loadu_ps (window + i), _mm256_loadu_ps (in + i));
        _mm256_storeu_ps (out + i, v);
        // Like maxps: the second operand (the running peak) where either is NaN.
        peaks = _mm256_max_ps (_mm256_andnot_ps (signBit, v), peaks);
    }
    __m128 p = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
    p = _mm_max_ps (p, _mm_movehl_ps (p, p));
    p = _mm_max_ss (p, _mm_shuffle_ps (p, p, 1));
    float peak = _mm_cvtss_f32 (p);
    for (; i < count; ++i)
    {
        out[i] = window[i] * in[i];
        const float a = std::abs (out[i]);
        peak = a > peak ? a : peak;
    }
    return peak;
}

// Eight bins at a time straight from their interleaved (re, im) pairs, with the operations of
// midPowers and of the square-root pass, in their order: 0.5 (l + r) for both parts, re² + im²
// (hadd adds each pair's first to its second), the square root and the scale.
BW_AVX2_BUILD void midMagnitudesAvx2 (float* mag, const float* left, const float* right, int bins, float scale) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 factor = _mm256_set1_ps (scale);
    int k = 0;
    for (; k + 8 <= bins; k += 8)
    {
        const __m256 a =
            _mm256_mul_ps (half, _mm256_add_ps (_mm256_loadu_ps (left + 2 * k), _mm256_loadu_ps (right + 2 * k)));
        const __m256 b = _mm256_mul_ps (
            half, _mm256_add_ps (_mm256_loadu_ps (left + 2 * k + 8), _mm256_loadu_ps (right + 2 * k + 8)));
        // Bins k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7; the 64-bit quarters put back in order.
        const __m256 powers = _mm256_hadd_ps (_mm256_mul_ps (a, a), _mm256_mul_ps (b, b));
        const __m256 ordered = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (powers), 0xd8));
        _mm256_storeu_ps (mag + k, _mm256_mul_ps (factor, _mm256_sqrt_ps (ordered)));
    }
    midPowers (mag + k, left + 2 * k, right + 2 * k, bins - k);
    for (; k < bins; ++k)
        mag[k] = scale * std::sqrt (mag[k]);
}

BW_AVX2_BUILD void interpolatedBinGainsAvx2 (float* gain, const float* bandGainDb, const int* bandBinStart,
                                             const float* frac, int firstBand, int endBand, bool delta) noexcept
{
    interpolatedBinGains (gain, bandGainDb, bandBinStart, frac, firstBand, endBand, delta);
}

// Eight gains at a time, each doubled for the (re, im) pair it scales.
BW_AVX2_BUILD void applyGainsAvx2 (float* spectrum, const float* gain, int bins) noexcept
{
    int i = 0;
    for (; i + 8 <= bins; i += 8)
    {
        const __m256 g = _mm256_loadu_ps (gain + i);
        const __m256 low = _mm256_unpacklo_ps (g, g);  // g0 g0 g1 g1 | g4 g4 g5 g5
        const __m256 high = _mm256_unpackhi_ps (g, g); // g2 g2 g3 g3 | g6 g6 g7 g7
        float* s = spectrum + 2 * i;
        _mm256_storeu_ps (s, _mm256_mul_ps (_mm256_loadu_ps (s), _mm256_permute2f128_ps (low, high, 0x20)));
        _mm256_storeu_ps (s + 8, _mm256_mul_ps (_mm256_loadu_ps (s + 8), _mm256_permute2f128_ps (low, high, 0x31)));
    }
    applyGains (spectrum + 2 * i, gain + i, bins - i);
}

BW_AVX2_BUILD void addWindowedAvx2 (float* acc, const float* frame, const float* window, int count) noexcept
{
    addWindowed (acc, frame, window, count);
}

BW_AVX2_BUILD void addWindowedTwiceAvx2 (float* accL, float* accR, const float* frame, const float* window,
                                         int count) noexcept
{
    addWindowedTwice (accL, accR, frame, window, count);
}

BW_AVX2_BUILD void mixRecordingAvx2 (float* io, float* dryFifo, float* wetAcc, float* record, int count, float wet,
                                     float dry) noexcept
{
    mixRecording (io, dryFifo, wetAcc, record, count, wet, dry);
}
#endif
} // namespace

namespace
{
void midMagnitudesBaseline (float* mag, const float* left, const float* right, int bins, float scale) noexcept
{
    midPowers (mag, left, right, bins);
    scaledSquareRootsInPlace (mag, bins, scale);
}

void applyGainsBaseline (float* spectrum, const float* gain, int bins) noexcept
{
    applyGains (spectrum, gain, bins);
}

} // namespace

float windowAndPeak (float* out, const float* window, const float* in, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return windowAndPeakAvx2 (out, window, in, count);
#endif
    return windowAndPeakScalar (out, window, in, count);
}

void midMagnitudes (float* mag, const float* left, const float* right, int bins, float scale) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return midMagnitudesAvx2 (mag, left, right, bins, scale);
#endif
    midMagnitudesBaseline (mag, left, right, bins, scale);
}

namespace
{
void binGainsOfBands (float* gain, const float* bandGainDb, const int* bandBinStart, const float* frac, int firstBand,
                      int endBand, bool delta) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return interpolatedBinGainsAvx2 (gain, bandGainDb, bandBinStart, frac, firstBand, endBand, delta);
#endif
    interpolatedBinGains (gain, bandGainDb, bandBinStart, frac, firstBand, endBand, delta);
}

// About a third of the bins lie above the top band's centre and share its gain: it is worked out
// once, by the same expression, and copied.
void binGainsOfTopBand (float* gain, const float* bandGainDb, const int* bandBinStart, const float* frac, int bins,
                        bool delta) noexcept
{
    constexpr int top = kNumBands - 1;
    const int first = bandBinStart[top];
    if (first >= bins)
        return;
    float shared = bandGainDb[top] + (bandGainDb[top] - bandGainDb[top]) * frac[first];
    decibelsToGainInPlace (&shared, 1);
    if (delta)
        shared = 1.0f - shared;
    std::fill (gain + first, gain + bins, shared);
}

bool sameBits (float a, float b) noexcept
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}
} // namespace

void bandGainsToBinGains (float* gain, const float* bandGainDb, const int* bandBinStart, const float* frac, int bins,
                          bool delta) noexcept
{
    binGainsOfBands (gain, bandGainDb, bandBinStart, frac, 0, kNumBands - 1, delta);
    binGainsOfTopBand (gain, bandGainDb, bandBinStart, frac, bins, delta);
}

void updateBinGains (float* gain, const float* bandGainDb, const float* previousDb, const int* bandBinStart,
                     const float* frac, int bins, bool delta) noexcept
{
    constexpr int top = kNumBands - 1;
    bool differs[kNumBands];
    for (int b = 0; b < kNumBands; ++b)
        differs[b] = ! sameBits (bandGainDb[b], previousDb[b]);
    // Band b's bins (below the top band) interpolate between b and b + 1: runs of bands where
    // either moved are worked out again in one go.
    for (int b = 0; b < top;)
    {
        if (! differs[b] && ! differs[b + 1])
        {
            ++b;
            continue;
        }
        int end = b + 1;
        while (end < top && (differs[end] || differs[end + 1]))
            ++end;
        binGainsOfBands (gain, bandGainDb, bandBinStart, frac, b, end, delta);
        b = end;
    }
    if (differs[top])
        binGainsOfTopBand (gain, bandGainDb, bandBinStart, frac, bins, delta);
}

void applyBinGains (float* spectrum, const float* gain, int bins) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return applyGainsAvx2 (spectrum, gain, bins);
#endif
    applyGainsBaseline (spectrum, gain, bins);
}

void overlapAdd (float* acc, const float* frame, const float* window, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return addWindowedAvx2 (acc, frame, window, count);
#endif
    addWindowed (acc, frame, window, count);
}

void overlapAddTwice (float* accL, float* accR, const float* frame, const float* window, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return addWindowedTwiceAvx2 (accL, accR, frame, window, count);
#endif
    addWindowedTwice (accL, accR, frame, window, count);
}

void mixChannel (float* io, float* dryFifo, float* wetAcc, float* record, int count, float wet, float dry) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return mixRecordingAvx2 (io, dryFifo, wetAcc, record, count, wet, dry);
#endif
    mixRecording (io, dryFifo, wetAcc, record, count, wet, dry);
}
std::vector<FrameLoopBuild> frameLoopBuilds()
{
    std::vector<FrameLoopBuild> builds{ { "baseline", &windowAndPeakScalar, &midMagnitudesBaseline,
                                          &applyGainsBaseline } };
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        builds.push_back ({ "AVX2", &windowAndPeakAvx2, &midMagnitudesAvx2, &applyGainsAvx2 });
#endif
    return builds;
}
} // namespace bw
