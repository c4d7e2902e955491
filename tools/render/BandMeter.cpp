#include "tools/render/BandMeter.h"

#include <cmath>

namespace bw::render
{
namespace
{
// One transform object for every meter: the forward transform does not change it, and the
// renderer measures on one thread.
const juce::dsp::FFT& sharedFft()
{
    static const juce::dsp::FFT fft (BandMeter::kOrder);
    return fft;
}
} // namespace

BandMeter::BandMeter (double sampleRate) :
    window ((size_t) kSize), ring ((size_t) kSize, 0.0f), work ((size_t) (2 * kSize), 0.0f),
    magnitude ((size_t) (kSize / 2 + 1), 0.0f)
{
    double sum = 0.0;
    for (int i = 0; i < kSize; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / kSize));
        sum += window[(size_t) i];
    }
    // A sine of amplitude A on a bin centre gives A * sum(w) / 2 in that bin.
    magnitudeNorm = (float) (2.0 / sum);
    analyzer.prepare (sampleRate, kSize, kHop);
}

void BandMeter::push (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) writePos] = 0.5f * (left[i] + right[i]);
        writePos = (writePos + 1) % kSize;
        if (++sinceFrame == kHop)
        {
            sinceFrame = 0;
            analyseFrame();
        }
    }
}

void BandMeter::analyseFrame()
{
    for (int i = 0; i < kSize; ++i)
        work[(size_t) i] = window[(size_t) i] * ring[(size_t) ((writePos + i) % kSize)]; // oldest first
    std::fill (work.begin() + kSize, work.end(), 0.0f);
    sharedFft().performRealOnlyForwardTransform (work.data(), true);

    for (int k = 0; k <= kSize / 2; ++k)
    {
        const float re = work[(size_t) (2 * k)];
        const float im = work[(size_t) (2 * k + 1)];
        magnitude[(size_t) k] = magnitudeNorm * std::sqrt (re * re + im * im);
    }
    analyzer.updateBands (magnitude.data());

    BandFrame frame;
    std::copy (std::begin (analyzer.bandDb), std::end (analyzer.bandDb), frame.begin());
    frameList.push_back (frame);
}
} // namespace bw::render
