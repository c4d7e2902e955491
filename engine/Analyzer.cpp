#include "engine/Analyzer.h"

#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bw
{
void Analyzer::prepare (double sampleRate, int fftSize, int hop)
{
    const int n = std::min (fftSize, kMaxFftSize);
    numBins = n / 2 + 1;

    int binsInBand[kNumBands] = {};
    double edges[kNumBands + 1];
    for (int k = 0; k <= kNumBands; ++k)
        edges[k] = bandEdgeHz (k);
    edges[kNumBands] = kLowestHz * kBandSpan; // exactly 18000 Hz

    for (int i = 0; i < numBins; ++i)
    {
        const double f = i * sampleRate / n;
        if (f < edges[0] || f >= edges[kNumBands])
            continue;
        int k = 0;
        while (k < kNumBands - 1 && f >= edges[k + 1])
            ++k;
        if (binsInBand[k]++ == 0)
            firstBin[k] = i;
        endBin[k] = i + 1;
    }

    // A band narrower than a bin (the lowest bands of short transforms) borrows the level of the
    // bin nearest to its centre on a log scale, so it still reports something sensible.
    for (int k = 0; k < kNumBands; ++k)
    {
        fallbackBin[k] = -1;
        if (binsInBand[k] > 0)
            continue;
        firstBin[k] = endBin[k] = 0;
        const double centre = bandCentreHz (k);
        double best = 1.0e300;
        for (int e = 1; e <= n / 2; ++e)
        {
            const double distance = std::abs (std::log ((e * sampleRate / n) / centre));
            if (distance < best) // strict: a tie keeps the lower bin
            {
                best = distance;
                fallbackBin[k] = e;
            }
        }
    }

    binsRead = 0;
    for (int k = 0; k < kNumBands; ++k)
        binsRead = std::max ({ binsRead, endBin[k], fallbackBin[k] + 1 });

    const double frameSeconds = hop / sampleRate;
    attackCoef = (float) std::exp (-frameSeconds / 0.010);
    releaseCoef = (float) std::exp (-frameSeconds / 0.150);

    std::fill (std::begin (bandDb), std::end (bandDb), kNothingDb);
}

namespace
{
// Four partial sums instead of one: a single running sum is one long chain of dependent
// additions, which costs as much as the rest of the analysis together. Sum j takes the values
// 4i + j, the remainder goes to sum 0; with SSE the four sums are the lanes of one vector, with
// the same operations in the same order.
float sumOfSquares (const float* values, int count) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    __m128 sums = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4)
    {
        const __m128 v = _mm_loadu_ps (values + i);
        sums = _mm_add_ps (sums, _mm_mul_ps (v, v));
    }
    float lanes[4];
    _mm_storeu_ps (lanes, sums);
    s0 = lanes[0];
    s1 = lanes[1];
    s2 = lanes[2];
    s3 = lanes[3];
#else
    for (; i + 4 <= count; i += 4)
    {
        s0 += values[i] * values[i];
        s1 += values[i + 1] * values[i + 1];
        s2 += values[i + 2] * values[i + 2];
        s3 += values[i + 3] * values[i + 3];
    }
#endif
    for (; i < count; ++i)
        s0 += values[i] * values[i];
    return (s0 + s1) + (s2 + s3);
}

// Moves each band's level towards this frame's, rising with the attack and falling with the
// release coefficient; a band whose energy is not finite keeps its level. Which applies changes
// from band to band and frame to frame with the music, so as branches they are mispredicted often:
// with SSE four bands at a time work out both and keep one, with the scalar form's operations in
// its order.
void smoothBands (float* bandDb, const float* level, const float* energy, float attack, float release) noexcept
{
    int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 attacks = _mm_set1_ps (attack);
    const __m128 releases = _mm_set1_ps (release);
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    for (; k + 4 <= kNumBands; k += 4)
    {
        const __m128 now = _mm_loadu_ps (level + k);
        const __m128 before = _mm_loadu_ps (bandDb + k);
        const __m128 rising = _mm_cmpgt_ps (now, before);
        const __m128 coef = selectPs (rising, attacks, releases);
        const __m128 next = _mm_add_ps (now, _mm_mul_ps (_mm_sub_ps (before, now), coef));
        // An infinity or a NaN has every exponent bit set.
        const __m128i bits = _mm_castps_si128 (_mm_loadu_ps (energy + k));
        const __m128 skipped = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent));
        _mm_storeu_ps (bandDb + k, selectPs (skipped, before, next));
    }
#endif
    for (; k < kNumBands; ++k)
    {
        if (! std::isfinite (energy[k]))
            continue;
        const float a = level[k] > bandDb[k] ? attack : release;
        bandDb[k] = level[k] + (bandDb[k] - level[k]) * a;
    }
}
} // namespace

void Analyzer::updateBands (const float* magnitude, float levelOffsetDb) noexcept
{
    float energy[kNumBands];
    for (int k = 0; k < kNumBands; ++k)
    {
        if (fallbackBin[k] >= 0)
        {
            const float m = magnitude[fallbackBin[k]];
            energy[k] = m * m;
        }
        else
        {
            energy[k] = sumOfSquares (magnitude + firstBin[k], endBin[k] - firstBin[k]);
        }
    }

    float level[kNumBands];
    for (int k = 0; k < kNumBands; ++k)
        level[k] = energy[k] + 1.0e-12f;
    powerToDecibelsInPlace (level, kNumBands);
    if (levelOffsetDb != 0.0f)
        for (int k = 0; k < kNumBands; ++k)
            level[k] += levelOffsetDb;

    // A frame that held a NaN or an infinity would stick in the smoothed level for good (and be
    // refused by every peer); such a frame is left out, so the level recovers as soon as the
    // input is sane again.
    smoothBands (bandDb, level, energy, attackCoef, releaseCoef);
}
} // namespace bw
