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

// The loops of a stereo frame, whose two channels are one complex signal (FrameLoops.h). The
// vector builds below keep these operations and their order, element by element.
BW_INLINE_INTO_BOTH float windowPair (float* out, const float* window, const float* left, const float* right, int count,
                                      float peak) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        out[2 * i] = window[i] * left[i];
        out[2 * i + 1] = window[i] * right[i];
        const float l = std::abs (out[2 * i]), r = std::abs (out[2 * i + 1]);
        peak = l > peak ? l : peak;
        peak = r > peak ? r : peak;
    }
    return peak;
}

BW_INLINE_INTO_BOTH void pairMids (float* mag, const float* z, int n, int from, int to, float quarterScale) noexcept
{
    for (int k = from; k < to; ++k)
    {
        const int j = (n - k) & (n - 1);
        const float a = z[2 * k], b = z[2 * k + 1], c = z[2 * j], d = z[2 * j + 1];
        const float re = (a + c) + (b + d);
        const float im = (b - d) + (c - a);
        mag[k] = quarterScale * std::sqrt (re * re + im * im);
    }
}

// Bins from..to-1, all above n/2: bin j takes the gain of bin n - j.
BW_INLINE_INTO_BOTH void applyMirroredGains (float* z, const float* gain, int n, int from, int to) noexcept
{
    for (int j = from; j < to; ++j)
    {
        z[2 * j] *= gain[n - j];
        z[2 * j + 1] *= gain[n - j];
    }
}

BW_INLINE_INTO_BOTH void addWindowedPair (float* accL, float* accR, const float* frame, const float* window,
                                          int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        accL[i] += frame[2 * i] * window[i];
        accR[i] += frame[2 * i + 1] * window[i];
    }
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

BW_AVX2_BUILD void addWindowedTwiceAvx2 (float* accL, float* accR, const float* frame, const float* window,
                                         int count) noexcept
{
    addWindowedTwice (accL, accR, frame, window, count);
}

// Eight samples of each channel at a time: the two products interleaved by unpacking, and the
// peak as windowAndPeakAvx2 keeps it.
BW_AVX2_BUILD float windowPairAndPeakAvx2 (float* out, const float* window, const float* left, const float* right,
                                           int count) noexcept
{
    int i = 0;
    const __m256 signBit = _mm256_set1_ps (-0.0f);
    __m256 peaks = _mm256_setzero_ps();
    for (; i + 8 <= count; i += 8)
    {
        const __m256 w = _mm256_loadu_ps (window + i);
        const __m256 l = _mm256_mul_ps (w, _mm256_loadu_ps (left + i));
        const __m256 r = _mm256_mul_ps (w, _mm256_loadu_ps (right + i));
        const __m256 low = _mm256_unpacklo_ps (l, r);  // l0 r0 l1 r1 | l4 r4 l5 r5
        const __m256 high = _mm256_unpackhi_ps (l, r); // l2 r2 l3 r3 | l6 r6 l7 r7
        _mm256_storeu_ps (out + 2 * i, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (out + 2 * i + 8, _mm256_permute2f128_ps (low, high, 0x31));
        peaks = _mm256_max_ps (_mm256_andnot_ps (signBit, l), peaks);
        peaks = _mm256_max_ps (_mm256_andnot_ps (signBit, r), peaks);
    }
    __m128 p = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
    p = _mm_max_ps (p, _mm_movehl_ps (p, p));
    p = _mm_max_ss (p, _mm_shuffle_ps (p, p, 1));
    return windowPair (out + 2 * i, window + i, left + i, right + i, count - i, _mm_cvtss_f32 (p));
}

// The parts (a + c, b + d) and (b - d, c - a) of four bins and their partners, as pairs.
BW_AVX2_BUILD inline void pairParts (const float* z, const float* partners, __m256& sums, __m256& differences) noexcept
{
    const __m256 ab = _mm256_loadu_ps (z);
    // The partners of bins k..k+3 are n-k down to n-k-3: four complex values in reverse order.
    const __m256 cd = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_loadu_ps (partners)), 0x1b));
    sums = _mm256_add_ps (ab, cd);
    const __m256 ba = _mm256_permute_ps (ab, 0xb1), dc = _mm256_permute_ps (cd, 0xb1);
    differences = _mm256_blend_ps (_mm256_sub_ps (ba, dc), _mm256_sub_ps (dc, ba), 0xaa);
}

// Eight bins at a time from bin 1 on (bin 0 is its own partner): hadd adds each pair's parts into
// re and im, in the order bins k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7, put back in order at the end.
BW_AVX2_BUILD void pairMidMagnitudesAvx2 (float* mag, const float* z, int n, int bins, float scale) noexcept
{
    const float quarterScale = 0.25f * scale;
    pairMids (mag, z, n, 0, std::min (bins, 1), quarterScale);
    const __m256 factor = _mm256_set1_ps (quarterScale);
    int k = 1;
    for (; k + 8 <= bins; k += 8)
    {
        __m256 sums0, differences0, sums1, differences1;
        pairParts (z + 2 * k, z + 2 * (n - k - 3), sums0, differences0);
        pairParts (z + 2 * k + 8, z + 2 * (n - k - 7), sums1, differences1);
        const __m256 re = _mm256_hadd_ps (sums0, sums1);
        const __m256 im = _mm256_hadd_ps (differences0, differences1);
        const __m256 powers = _mm256_add_ps (_mm256_mul_ps (re, re), _mm256_mul_ps (im, im));
        const __m256 ordered = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (powers), 0xd8));
        _mm256_storeu_ps (mag + k, _mm256_mul_ps (factor, _mm256_sqrt_ps (ordered)));
    }
    pairMids (mag, z, n, std::max (k, std::min (bins, 1)), bins, quarterScale);
}

BW_AVX2_BUILD void applyPairBinGainsAvx2 (float* z, const float* gain, int n) noexcept
{
    applyGainsAvx2 (z, gain, n / 2 + 1);
    const __m256i reversed = _mm256_setr_epi32 (7, 6, 5, 4, 3, 2, 1, 0);
    int j = n / 2 + 1;
    for (; j + 8 <= n; j += 8)
    {
        // Bins j..j+7 take the gains of n-j down to n-j-7.
        const __m256 g = _mm256_permutevar8x32_ps (_mm256_loadu_ps (gain + n - j - 7), reversed);
        const __m256 low = _mm256_unpacklo_ps (g, g);
        const __m256 high = _mm256_unpackhi_ps (g, g);
        float* s = z + 2 * j;
        _mm256_storeu_ps (s, _mm256_mul_ps (_mm256_loadu_ps (s), _mm256_permute2f128_ps (low, high, 0x20)));
        _mm256_storeu_ps (s + 8, _mm256_mul_ps (_mm256_loadu_ps (s + 8), _mm256_permute2f128_ps (low, high, 0x31)));
    }
    applyMirroredGains (z, gain, n, j, n);
}

// Eight samples of each channel at a time: shuffle takes the even (left) and odd (right) floats of
// two vectors, in the order 0 1 4 5 | 2 3 6 7, which the 64-bit permute puts back in order.
BW_AVX2_BUILD void addWindowedPairAvx2 (float* accL, float* accR, const float* frame, const float* window,
                                        int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 first = _mm256_loadu_ps (frame + 2 * i), second = _mm256_loadu_ps (frame + 2 * i + 8);
        const __m256 left =
            _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (first, second, 0x88)), 0xd8));
        const __m256 right =
            _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (first, second, 0xdd)), 0xd8));
        const __m256 w = _mm256_loadu_ps (window + i);
        _mm256_storeu_ps (accL + i, _mm256_add_ps (_mm256_loadu_ps (accL + i), _mm256_mul_ps (left, w)));
        _mm256_storeu_ps (accR + i, _mm256_add_ps (_mm256_loadu_ps (accR + i), _mm256_mul_ps (right, w)));
    }
    addWindowedPair (accL + i, accR + i, frame + 2 * i, window + i, count - i);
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

float windowPairAndPeakBaseline (float* out, const float* window, const float* left, const float* right,
                                 int count) noexcept
{
    return windowPair (out, window, left, right, count, 0.0f);
}

void pairMidMagnitudesBaseline (float* mag, const float* z, int n, int bins, float scale) noexcept
{
    pairMids (mag, z, n, 0, bins, 0.25f * scale);
}

void applyPairBinGainsBaseline (float* z, const float* gain, int n) noexcept
{
    applyGains (z, gain, n / 2 + 1);
    applyMirroredGains (z, gain, n, n / 2 + 1, n);
}

void addWindowedPairBaseline (float* accL, float* accR, const float* frame, const float* window, int count) noexcept
{
    addWindowedPair (accL, accR, frame, window, count);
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

float windowPairAndPeak (float* out, const float* window, const float* left, const float* right, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return windowPairAndPeakAvx2 (out, window, left, right, count);
#endif
    return windowPairAndPeakBaseline (out, window, left, right, count);
}

void pairMidMagnitudes (float* mag, const float* z, int n, int bins, float scale) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return pairMidMagnitudesAvx2 (mag, z, n, bins, scale);
#endif
    pairMidMagnitudesBaseline (mag, z, n, bins, scale);
}

void applyPairBinGains (float* z, const float* gain, int n) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return applyPairBinGainsAvx2 (z, gain, n);
#endif
    applyPairBinGainsBaseline (z, gain, n);
}

void overlapAddPair (float* accL, float* accR, const float* frame, const float* window, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        return addWindowedPairAvx2 (accL, accR, frame, window, count);
#endif
    addWindowedPairBaseline (accL, accR, frame, window, count);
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
    std::vector<FrameLoopBuild> builds{ { "baseline", &windowAndPeakScalar, &midMagnitudesBaseline, &applyGainsBaseline,
                                          &windowPairAndPeakBaseline, &pairMidMagnitudesBaseline,
                                          &applyPairBinGainsBaseline, &addWindowedPairBaseline } };
#if BW_HAS_AVX2_BUILDS
    if (cpu::hasAvx2)
        builds.push_back ({ "AVX2", &windowAndPeakAvx2, &midMagnitudesAvx2, &applyGainsAvx2, &windowPairAndPeakAvx2,
                            &pairMidMagnitudesAvx2, &applyPairBinGainsAvx2, &addWindowedPairAvx2 });
#endif
    return builds;
}
} // namespace bw
