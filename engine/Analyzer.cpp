#include "engine/Analyzer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace bw
{
void Analyzer::prepare (double newSampleRate, int fftSize, int hop)
{
    sampleRate = newSampleRate;
    const int n = std::min (fftSize, kMaxFftSize);
    numBins = n / 2 + 1;
    std::fill (std::begin (bandOfBin), std::end (bandOfBin), -1);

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
        bandOfBin[i] = k;
        ++binsInBand[k];
    }

    // A band narrower than a bin (the lowest bands of short transforms) borrows the level of the
    // bin nearest to its centre on a log scale, so it still reports something sensible.
    for (int k = 0; k < kNumBands; ++k)
    {
        fallbackBin[k] = -1;
        if (binsInBand[k] > 0)
            continue;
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

    const double frameSeconds = hop / sampleRate;
    attackCoef = (float) std::exp (-frameSeconds / 0.010);
    releaseCoef = (float) std::exp (-frameSeconds / 0.150);

    std::fill (std::begin (bandDb), std::end (bandDb), kNothingDb);
}

void Analyzer::updateBands (const float* magnitude) noexcept
{
    float energy[kNumBands] = {};
    for (int i = 0; i < numBins; ++i)
    {
        const int k = bandOfBin[i];
        if (k >= 0)
            energy[k] += magnitude[i] * magnitude[i];
    }

    for (int k = 0; k < kNumBands; ++k)
    {
        if (fallbackBin[k] >= 0)
        {
            const float m = magnitude[fallbackBin[k]];
            energy[k] = m * m;
        }
        const float level = 10.0f * std::log10 (energy[k] + 1.0e-12f);
        // A frame that held a NaN or an infinity would stick in the smoothed level for good
        // (and be refused by every peer); such a frame is left out, so the level recovers as
        // soon as the input is sane again.
        if (! std::isfinite (level))
            continue;
        const float a = level > bandDb[k] ? attackCoef : releaseCoef;
        bandDb[k] = level + (bandDb[k] - level) * a;
    }
}
} // namespace bw
