#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace bw
{
// Array maths of a frame that compilers do not vectorise from the std:: functions (std::sqrt,
// std::exp and std::log10 may set errno, so each stays a scalar call). A frame needs a square
// root and an exponential per bin and a logarithm per band; as scalar calls they cost a good share
// of what the transforms themselves cost.

#if defined(__SSE2__) || defined(_M_X64)
// Lane by lane: a where mask is set, elsewhere b. The loops that keep one of two results per
// lane instead of branching use it.
inline __m128 selectPs (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
#endif

// values[i] = scale * sqrt (values[i]); the square root is correctly rounded like std::sqrt, so
// the result is bit for bit that of the scalar expression.
inline void scaledSquareRootsInPlace (float* values, int count, float scale) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 factor = _mm_set1_ps (scale);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (values + i, _mm_mul_ps (factor, _mm_sqrt_ps (_mm_loadu_ps (values + i))));
#elif defined(__ARM_NEON) && defined(__aarch64__)
    const float32x4_t factor = vdupq_n_f32 (scale);
    for (; i + 4 <= count; i += 4)
        vst1q_f32 (values + i, vmulq_f32 (factor, vsqrtq_f32 (vld1q_f32 (values + i))));
#endif
    for (; i < count; ++i)
        values[i] = scale * std::sqrt (values[i]);
}

// values[i] = 10 log10 (values[i]) for positive, normal, finite values, to within about 2e-5 dB.
// The value is split with integer operations only into 2^k times z in [sqrt(1/2), sqrt(2)), and
// ln z comes from Cephes' logf polynomial. Anything but a positive normal value gives an
// unspecified result: callers check their input.
inline void powerToDecibelsInPlace (float* values, int count) noexcept
{
    constexpr uint32_t sqrtHalfBits = 0x3f3504f3u;
    for (int i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, &values[i], sizeof (bits));
        const uint32_t offset = bits - sqrtHalfBits;
        const float k = (float) ((int32_t) offset >> 23);
        const uint32_t zBits = bits - (offset & 0xff800000u);
        float z;
        std::memcpy (&z, &zBits, sizeof (z));
        const float x = z - 1.0f;
        const float xx = x * x;
        float y = 7.0376836292e-2f;
        y = y * x - 1.1514610310e-1f;
        y = y * x + 1.1676998740e-1f;
        y = y * x - 1.2420140846e-1f;
        y = y * x + 1.4249322787e-1f;
        y = y * x - 1.6668057665e-1f;
        y = y * x + 2.0000714765e-1f;
        y = y * x - 2.4999993993e-1f;
        y = y * x + 3.3333331174e-1f;
        y = y * x * xx;
        y += -2.12194440e-4f * k; // ln 2 in two parts, for accuracy
        y += -0.5f * xx;
        const float ln = (x + y) + 0.693359375f * k;
        values[i] = 4.342944819032518f * ln;
    }
}

// values[i] = 10^(values[i] / 20), to within about 1e-7 relative (one or two float ulps; 0 dB
// gives exactly 1). 2^t is split into a whole power, written straight into the exponent bits,
// and 2^x for x in [-0.5, 0.5] from a degree-6 minimax polynomial (the one of Cephes' exp2f).
// Two passes, because the compiler does not vectorise the clamp together with the arithmetic that
// follows it.
inline void decibelsToGainInPlace (float* values, int count) noexcept
{
    constexpr float log2TenOver20 = 0.166096404744368117f;
    for (int i = 0; i < count; ++i)
    {
        const float t = values[i] * log2TenOver20;
        // Keeps the result a normal float; both ends lie far beyond any gain the engine uses.
        const float low = t < -125.0f ? -125.0f : t;
        values[i] = low > 127.0f ? 127.0f : low;
    }

    constexpr float roundToWhole = 12582912.0f; // 1.5 * 2^23: adding and subtracting it rounds to nearest
    for (int i = 0; i < count; ++i)
    {
        const float t = values[i];
        const float whole = (t + roundToWhole) - roundToWhole;
        const float x = t - whole;
        float p = 1.535336188319500e-4f;
        p = p * x + 1.339887440266574e-3f;
        p = p * x + 9.618437357674640e-3f;
        p = p * x + 5.550332471162809e-2f;
        p = p * x + 2.402264791363012e-1f;
        p = p * x + 6.931472028550421e-1f;
        p = 1.0f + x * p;
        uint32_t bits;
        std::memcpy (&bits, &p, sizeof (bits));
        bits += (uint32_t) (int32_t) whole << 23;
        std::memcpy (&values[i], &bits, sizeof (bits));
    }
}

// out[i] = window[i] * in[i], returning the largest |out[i]|. A NaN is passed over and an infinity
// returned as it is: only a finite peak says anything about the frame's range. The products are
// bit for bit those of the scalar expression. The baseline build of bw::windowAndPeak (FrameLoops.h).
inline float windowAndPeakScalar (float* out, const float* window, const float* in, int count) noexcept
{
    int i = 0;
    float peak = 0.0f;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 signBit = _mm_set1_ps (-0.0f);
    __m128 peaks = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (window + i), _mm_loadu_ps (in + i));
        _mm_storeu_ps (out + i, v);
        // maxps returns its second operand where either is NaN: the running peak.
        peaks = _mm_max_ps (_mm_andnot_ps (signBit, v), peaks);
    }
    peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
    peaks = _mm_max_ss (peaks, _mm_shuffle_ps (peaks, peaks, 1));
    peak = _mm_cvtss_f32 (peaks);
#elif defined(__ARM_NEON) && defined(__aarch64__)
    float32x4_t peaks = vdupq_n_f32 (0.0f);
    for (; i + 4 <= count; i += 4)
    {
        const float32x4_t v = vmulq_f32 (vld1q_f32 (window + i), vld1q_f32 (in + i));
        vst1q_f32 (out + i, v);
        peaks = vmaxnmq_f32 (peaks, vabsq_f32 (v)); // maxNum: a NaN lane keeps the peak
    }
    peak = vmaxnmvq_f32 (peaks);
#endif
    for (; i < count; ++i)
    {
        out[i] = window[i] * in[i];
        const float a = std::abs (out[i]);
        peak = a > peak ? a : peak;
    }
    return peak;
}
} // namespace bw
