/*
 * Turns a stereo stream into a list of band levels. push() mixes to mono into a ring and, after
 * every kHop samples, has analyseFrame() window the last kSize samples, transform them and pass
 * the magnitudes to the analyzer. Ring, position and hop count persist between calls, so the block
 * size does not affect the frames.
 */
#include "tools/render/BandMeter.h"

#include <cmath>

namespace bw::render
{
BandMeter::BandMeter (double sampleRate) :
    // The meter never resynthesises, so the synthesis scale folded into the tables is of no concern.
    tables (bw::StageTables::get (sampleRate, kOrder, 1.0f)), ring ((size_t) kSize, 0.0f),
    magnitude ((size_t) (kSize / 2 + 1), 0.0f)
{
    fft.prepare (kOrder);
    frame.allocate ((size_t) kSize);
    spectrum.allocate ((size_t) kSize + 2);
    analyzer.prepare (sampleRate, kSize, kHop);
}

void BandMeter::push (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        ring[(size_t) writePos] = 0.5f * (left[i] + right[i]);
        writePos = (writePos + 1) % kSize;
        // The first frame comes after 1024 samples, with 3072 zeros still ahead of them; a tail
        // shorter than a hop yields no frame.
        if (++sinceFrame == kHop)
        {
            sinceFrame = 0;
            analyseFrame();
        }
    }
}

void BandMeter::analyseFrame()
{
    const auto& window = tables->window;
    for (int i = 0; i < kSize; ++i)
        frame[(size_t) i] = window[(size_t) i] * ring[(size_t) ((writePos + i) % kSize)]; // oldest first
    fft.forward (frame.data(), spectrum.data());

    for (int k = 0; k <= kSize / 2; ++k)
    {
        const float re = spectrum[(size_t) (2 * k)];
        const float im = spectrum[(size_t) (2 * k + 1)];
        magnitude[(size_t) k] = tables->windowNorm * std::sqrt (re * re + im * im);
    }
    analyzer.updateBands (magnitude.data());

    BandFrame frameLevels;
    std::copy (std::begin (analyzer.bandDb), std::end (analyzer.bandDb), frameLevels.begin());
    frameList.push_back (frameLevels);
}
} // namespace bw::render
