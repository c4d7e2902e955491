#include "engine/FrameLoops.h"

#include "engine/TargetClones.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>

#if BW_HAS_AVX2_BUILDS
#include <immintrin.h>
#endif

namespace bw
{
namespace
{
#if BW_HAS_AVX2_BUILDS
// Read once when the library is loaded, before any audio thread runs.
const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

__attribute__ ((target ("avx2"))) float windowAndPeakAvx2 (float* out, const float* window, const float* in,
                                                           int count) noexcept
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

__attribute__ ((target ("avx2"))) void scaledSquareRootsAvx2 (float* values, int count, float scale) noexcept
{
    int i = 0;
    const __m256 factor = _mm256_set1_ps (scale);
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps (values + i, _mm256_mul_ps (factor, _mm256_sqrt_ps (_mm256_loadu_ps (values + i))));
    for (; i < count; ++i)
        values[i] = scale * std::sqrt (values[i]);
}
#endif

BW_BOTH_TARGETS void midPowers (float* mag, const float* left, const float* right, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const float re = 0.5f * (left[2 * k] + right[2 * k]);
        const float im = 0.5f * (left[2 * k + 1] + right[2 * k + 1]);
        mag[k] = re * re + im * im;
    }
}
} // namespace

float windowAndPeak (float* out, const float* window, const float* in, int count) noexcept
{
#if BW_HAS_AVX2_BUILDS
    if (hasAvx2)
        return windowAndPeakAvx2 (out, window, in, count);
#endif
    return windowAndPeakScalar (out, window, in, count);
}

void midMagnitudes (float* mag, const float* left, const float* right, int bins, float scale) noexcept
{
    midPowers (mag, left, right, bins);
#if BW_HAS_AVX2_BUILDS
    if (hasAvx2)
    {
        scaledSquareRootsAvx2 (mag, bins, scale);
        return;
    }
#endif
    scaledSquareRootsInPlace (mag, bins, scale);
}

namespace
{
// Band by band, so the inner loop has no lookups and vectorises.
BW_BOTH_TARGETS void interpolatedBinGains (float* gain, const float* bandGainDb, const int* bandBinStart,
                                           const float* frac, int bandCount, bool delta) noexcept
{
    const int bins = bandBinStart[bandCount];
    for (int b = 0; b < bandCount; ++b)
    {
        const float g = bandGainDb[b];
        const float step = bandGainDb[std::min (b, kNumBands - 2) + 1] - g;
        for (int k = bandBinStart[b]; k < bandBinStart[b + 1]; ++k)
            gain[k] = g + step * frac[k];
    }
    decibelsToGainInPlace (gain, bins);
    if (delta)
        for (int k = 0; k < bins; ++k)
            gain[k] = 1.0f - gain[k];
}
} // namespace

void bandGainsToBinGains (float* gain, const float* bandGainDb, const int* bandBinStart, const float* frac, int bins,
                          bool delta) noexcept
{
    // About a third of the bins lie above the top band's centre and share its gain: it is worked
    // out once, by the same expression, and copied.
    constexpr int top = kNumBands - 1;
    interpolatedBinGains (gain, bandGainDb, bandBinStart, frac, top, delta);
    const int first = bandBinStart[top];
    if (first >= bins)
        return;
    float shared = bandGainDb[top] + (bandGainDb[top] - bandGainDb[top]) * frac[first];
    decibelsToGainInPlace (&shared, 1);
    if (delta)
        shared = 1.0f - shared;
    std::fill (gain + first, gain + bins, shared);
}

BW_BOTH_TARGETS void applyBinGains (float* spectrum, const float* gain, int bins) noexcept
{
    for (int i = 0; i < bins; ++i)
    {
        spectrum[2 * i] *= gain[i];
        spectrum[2 * i + 1] *= gain[i];
    }
}

BW_BOTH_TARGETS void overlapAdd (float* acc, const float* frame, const float* window, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        acc[i] += frame[i] * window[i];
}

BW_BOTH_TARGETS void overlapAddTwice (float* accL, float* accR, const float* frame, const float* window,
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
BW_BOTH_TARGETS void mixChannel (float* io, float* dryFifo, float* wetAcc, int count, float wet, float dry) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float in = io[i];
        io[i] = wetAcc[i] * wet + dryFifo[i] * dry;
        dryFifo[i] = in;
        wetAcc[i] = 0.0f;
    }
}
} // namespace bw
