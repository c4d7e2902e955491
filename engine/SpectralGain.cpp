/*
 * Applies time-varying band gains to audio by windowed FFT, multiplication and overlap-add.
 * process feeds input into circular FIFOs and, each time a hop is complete, has processFrame
 * measure the mid spectrum, update analyzer and carve, and add the filtered frame to the output
 * accumulators. FIFOs and accumulators share fifoPos, which keeps the dry and wet signals aligned
 * at a delay of fftSize samples. prepare must run first, since it makes the transform, buffers and
 * tables.
 */
#include "engine/SpectralGain.h"

#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace bw
{
namespace
{
// Plan creation and destruction are not thread-safe in every FFT backend JUCE can use (FFTW's are
// not), and hosts prepare and destroy instances on several threads at once. prepare and the
// destructor are not real-time, so a lock is fine there; performing transforms needs none.
std::mutex& fftPlanMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

SpectralGain::SpectralGain() = default;

SpectralGain::~SpectralGain()
{
    releaseFft();
}

void SpectralGain::releaseFft() noexcept
{
    if (fft == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (fftPlanMutex());
    fft.reset();
}

void SpectralGain::prepare (double newSampleRate, int newOrder)
{
    sampleRate = newSampleRate;
    order = std::min (newOrder, kMaxOrder);
    // A power of two, so that the mask can wrap positions in the circular buffers. The hop of a
    // quarter length means four frames overlap at each sample.
    fftSize = 1 << order;
    hop = fftSize / 4;
    mask = fftSize - 1;
    const int n = fftSize;

    if (fft == nullptr || fft->getSize() != n)
    {
        // Called before the lock is taken: releaseFft locks the same mutex, which is not
        // recursive, so calling it under the lock would deadlock.
        releaseFft();
        const std::lock_guard<std::mutex> lock (fftPlanMutex());
        fft = std::make_unique<juce::dsp::FFT> (order);
    }

    analysisWindow.assign ((size_t) n, 0.0f);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n rather than n - 1 makes the Hann window periodic. Applied twice, at
        // analysis and synthesis, its squares at four hops add up to a constant 1.5, so one factor
        // can level the output.
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        analysisWindow[(size_t) i] = (float) w;
        windowSum += (float) w;
    }
    synthesisWindow = analysisWindow;
    // A full-scale sine centred on a bin reaches half the window sum, so this factor makes it read
    // 1. For n = 2048 the sum is about 1024 and the factor about 1/512.
    windowNorm = (float) (2.0 / windowSum);

    inFifoL.assign ((size_t) n, 0.0f);
    inFifoR.assign ((size_t) n, 0.0f);
    outAccL.assign ((size_t) n, 0.0f);
    outAccR.assign ((size_t) n, 0.0f);
    fftBufL.assign ((size_t) (2 * n), 0.0f);
    fftBufR.assign ((size_t) (2 * n), 0.0f);
    magnitude.assign ((size_t) (n / 2 + 1), 0.0f);
    binGain.assign ((size_t) (n / 2 + 1), 1.0f);
    binBand.assign ((size_t) (n / 2 + 1), 0);
    binFrac.assign ((size_t) (n / 2 + 1), 0.0f);

    double centres[kNumBands];
    for (int k = 0; k < kNumBands; ++k)
        centres[k] = bandCentreHz (k);

    for (int i = 0; i <= n / 2; ++i)
    {
        // The floor of 1 Hz keeps bin 0 away from the logarithm of zero.
        const double f = std::max (sampleRate * i / n, 1.0);
        int band = 0;
        double weight = 0.0;
        if (f <= centres[0])
        {
            band = 0;
        }
        else if (f >= centres[kNumBands - 1])
        {
            band = kNumBands - 1;
        }
        else
        {
            band = 0;
            // Stops at kNumBands - 2 at the latest, so centres[band + 1] exists for the weight
            // below.
            while (band < kNumBands - 2 && f >= centres[band + 1])
                ++band;
            // Interpolates on a logarithmic frequency axis: between centres at 100 and 400 Hz, a
            // bin at 200 Hz would get weight 0.5.
            weight =
                (std::log (f) - std::log (centres[band])) / (std::log (centres[band + 1]) - std::log (centres[band]));
        }
        binBand[(size_t) i] = band;
        binFrac[(size_t) i] = (float) weight;
    }

    // A full swing of the mix from 0 to 1 takes 20 ms, which is 960 samples at 48 kHz.
    rampStep = (float) (1.0 / (0.02 * sampleRate));
    reset();
}

void SpectralGain::reset() noexcept
{
    std::fill (inFifoL.begin(), inFifoL.end(), 0.0f);
    std::fill (inFifoR.begin(), inFifoR.end(), 0.0f);
    std::fill (outAccL.begin(), outAccL.end(), 0.0f);
    std::fill (outAccR.begin(), outAccR.end(), 0.0f);
    fifoPos = 0;
    hopCounter = 0;
    // A negative ramp marks the mix as unset; the next process call then starts at its target
    // instead of gliding there.
    mixRamp = -1.0f;
}

void SpectralGain::process (float* left, float* right, int numSamples, bool stereo, Analyzer& analyzer,
                            CarveEngine& carve, float mix, bool delta) noexcept
{
    // Written so that a NaN mix counts as 0: a NaN ramp would never move again.
    const float target = delta ? 1.0f : (mix > 0.0f ? std::min (mix, 1.0f) : 0.0f);
    if (mixRamp < 0.0f)
        mixRamp = target;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = stereo ? right[i] : inL;

        // This slot holds the input from fftSize samples ago and the finished wet sample for the
        // same moment. Both are read before the slot is reused, and the accumulator is cleared so
        // that later frames add to zero.
        const auto p = (size_t) fifoPos;
        const float wetL = outAccL[p];
        const float wetR = outAccR[p];
        outAccL[p] = 0.0f;
        outAccR[p] = 0.0f;
        const float dryL = inFifoL[p];
        const float dryR = inFifoR[p];
        inFifoL[p] = inL;
        inFifoR[p] = inR;

        if (mixRamp < target)
            mixRamp = std::min (mixRamp + rampStep, target);
        else if (mixRamp > target)
            mixRamp = std::max (mixRamp - rampStep, target);

        left[i] = wetL * mixRamp + dryL * (1.0f - mixRamp);
        if (stereo)
            right[i] = wetR * mixRamp + dryR * (1.0f - mixRamp);

        // Advances before the frame runs, because processFrame expects fifoPos at the oldest
        // sample.
        fifoPos = (fifoPos + 1) & mask;
        if (++hopCounter == hop)
        {
            hopCounter = 0;
            processFrame (analyzer, carve, delta);
        }
    }
}

void SpectralGain::processFrame (Analyzer& analyzer, CarveEngine& carve, bool delta) noexcept
{
    const int n = fftSize;
    for (int k = 0; k < n; ++k)
    {
        const auto src = (size_t) ((fifoPos + k) & mask); // oldest sample first
        fftBufL[(size_t) k] = analysisWindow[(size_t) k] * inFifoL[src];
        fftBufR[(size_t) k] = analysisWindow[(size_t) k] * inFifoR[src];
    }
    std::fill (fftBufL.begin() + n, fftBufL.end(), 0.0f);
    std::fill (fftBufR.begin() + n, fftBufR.end(), 0.0f);
    fft->performRealOnlyForwardTransform (fftBufL.data());
    fft->performRealOnlyForwardTransform (fftBufR.data());

    for (int k = 0; k <= n / 2; ++k)
    {
        // The mid signal drives one set of gains for both channels, so their level ratio in each
        // bin is kept. Content in opposite phase cancels here and does not register in the
        // magnitude.
        const float re = 0.5f * (fftBufL[(size_t) (2 * k)] + fftBufR[(size_t) (2 * k)]);
        const float im = 0.5f * (fftBufL[(size_t) (2 * k + 1)] + fftBufR[(size_t) (2 * k + 1)]);
        magnitude[(size_t) k] = windowNorm * std::sqrt (re * re + im * im);
    }

    analyzer.updateBands (magnitude.data());
    carve.updateGains (analyzer.bandDb);
    computeBinGains (carve.gainDb, delta);
    applyGainsAndSynthesize (0);
}

void SpectralGain::computeBinGains (const float* bandGainDb, bool delta) noexcept
{
    const int bins = fftSize / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        const int b = binBand[(size_t) k];
        // For the last band the clamped index points back at the band itself, so the difference is
        // 0 and nothing past the array is read.
        const float g =
            bandGainDb[b] + (bandGainDb[std::min (b, kNumBands - 2) + 1] - bandGainDb[b]) * binFrac[(size_t) k];
        const float linear = std::exp (0.115129255f * g); // 10^(g/20)
        // Delta mode keeps what the gain takes away: at -6 dB the normal gain is about 0.501 and
        // the delta gain 0.499, and at 0 dB delta is silent.
        binGain[(size_t) k] = delta ? 1.0f - linear : linear;
    }
}

// Expects fftSize contiguous samples per channel, oldest first, and leaves their spectra in the
// work buffers, where applyGainsAndSynthesize picks them up.
void SpectralGain::analyseIntoWorkBuffers (const float* timeL, const float* timeR) noexcept
{
    const int n = fftSize;
    for (int k = 0; k < n; ++k)
    {
        fftBufL[(size_t) k] = analysisWindow[(size_t) k] * timeL[k];
        fftBufR[(size_t) k] = analysisWindow[(size_t) k] * timeR[k];
    }
    std::fill (fftBufL.begin() + n, fftBufL.end(), 0.0f);
    std::fill (fftBufR.begin() + n, fftBufR.end(), 0.0f);
    fft->performRealOnlyForwardTransform (fftBufL.data());
    fft->performRealOnlyForwardTransform (fftBufR.data());
}

void SpectralGain::applyGainsAndSynthesize (int firstSample) noexcept
{
    const int n = fftSize;
    for (int i = 0; i < n; ++i)
    {
        // The upper half mirrors the lower: with n = 2048, index 2047 takes the gain of bin 1.
        // Equal real gains on both halves keep the inverse transform real.
        const float g = binGain[(size_t) (i <= n / 2 ? i : n - i)];
        fftBufL[(size_t) (2 * i)] *= g;
        fftBufL[(size_t) (2 * i + 1)] *= g;
        fftBufR[(size_t) (2 * i)] *= g;
        fftBufR[(size_t) (2 * i + 1)] *= g;
    }
    fft->performRealOnlyInverseTransform (fftBufL.data());
    fft->performRealOnlyInverseTransform (fftBufR.data());

    for (int k = firstSample; k < n; ++k)
    {
        // Frame sample firstSample lands at fifoPos, the next slot to be played; earlier samples
        // of the frame are skipped.
        const auto q = (size_t) ((fifoPos + k - firstSample) & mask);
        const float w = synthesisWindow[(size_t) k] * olaNorm;
        outAccL[q] += fftBufL[(size_t) k] * w;
        outAccR[q] += fftBufR[(size_t) k] * w;
    }
}
} // namespace bw
