#include "engine/StftGainStage.h"

#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"
#include "engine/FrameLoops.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace bw
{
namespace
{
// A frame whose windowed samples reach beyond 2^40 (about 240 dB above full scale, where no real
// signal comes) is scaled down by a power of two before its transforms: with N up to 2^12 its bins
// then stay below 2^53, their squares and the band energies far below 2^128, and the inverse
// transform's output finite. Power-of-two scaling is exact, and a frame below the limit is never
// touched, so ordinary audio comes out bit for bit as it would without any of this.
constexpr int kFrameLimitExponent = 40;
constexpr float kFrameLimit = 0x1p40f;

// 20 log10 (2): the level of a frame scaled down by 2^e lies e times this below the true one.
constexpr float kDbPerExponent = 6.02059991327962f;

// 0 for a frame within the limit, and for one that holds an infinity: nothing makes that finite.
int exponentForPeak (float peak) noexcept
{
    if (! (peak > kFrameLimit) || peak > FLT_MAX)
        return 0;
    return std::ilogb (peak) - kFrameLimitExponent + 1;
}

void scaleInPlace (float* values, int count, float factor) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] *= factor;
}
} // namespace

SpectralGain::SpectralGain() = default;

void SpectralGain::prepare (double sampleRate, int requestedOrder)
{
    const int order = std::min (requestedOrder, kMaxOrder);
    fftSize = 1 << order;
    hop = fftSize / 4;
    mask = fftSize - 1;
    const int n = fftSize;

    fft.prepare (order);
    // The overlap-add normalisation and the inverse transform's scale (a power of two, so folding
    // it in changes no rounding) become one multiply per sample.
    tables = StageTables::get (sampleRate, order, olaNorm * fft.inverseScale());
    windowNorm = tables->windowNorm;

    inFifoL.assign ((size_t) n, 0.0f);
    inFifoR.assign ((size_t) n, 0.0f);
    outAccL.assign ((size_t) n, 0.0f);
    outAccR.assign ((size_t) n, 0.0f);
    frame.allocate (2 * (size_t) n);
    spectrum.allocate (2 * (size_t) n);
    work = { frame.data(), spectrum.data() };
    scratchPool = n <= FrameScratchPool::kMaxSize ? &FrameScratchPool::get() : nullptr;
    magnitude.assign ((size_t) (n / 2 + 1), 0.0f);
    binGain.assign ((size_t) (n / 2 + 1), 1.0f);
    binGainsValid = false;

    rampStep = (float) (1.0 / (0.02 * sampleRate));
    reset();
}

SpectralGain::ScratchLease::ScratchLease (SpectralGain& s) noexcept :
    stage (s), index (s.scratchPool != nullptr ? s.scratchPool->tryAcquire (s.scratchHint) : -1)
{
    if (index < 0)
        return;
    stage.work = stage.scratchPool->arrays (index);
    stage.scratchHint = index;
}

SpectralGain::ScratchLease::~ScratchLease()
{
    if (index < 0)
        return;
    stage.work = { stage.frame.data(), stage.spectrum.data() };
    stage.scratchPool->release (index);
}

void SpectralGain::reset() noexcept
{
    std::fill (inFifoL.begin(), inFifoL.end(), 0.0f);
    std::fill (inFifoR.begin(), inFifoR.end(), 0.0f);
    std::fill (outAccL.begin(), outAccL.end(), 0.0f);
    std::fill (outAccR.begin(), outAccR.end(), 0.0f);
    fifoPos = 0;
    hopCounter = 0;
    mixRamp = -1.0f;
}

void SpectralGain::prime (const DryHistory& history, const float* bandGainDb, bool delta, float mixRampNow) noexcept
{
    const int n = fftSize;
    const int historyMask = history.size - 1;

    fifoPos = 0;
    hopCounter = 0;
    const int oldest = history.writePos - n;
    for (int done = 0; done < n;)
    {
        const int from = (oldest + done) & historyMask;
        const int run = std::min (n - done, history.size - from);
        std::memcpy (inFifoL.data() + done, history.left + from, sizeof (float) * (size_t) run);
        std::memcpy (inFifoR.data() + done, history.right + from, sizeof (float) * (size_t) run);
        done += run;
    }
    std::fill (outAccL.begin(), outAccL.end(), 0.0f);
    std::fill (outAccR.begin(), outAccR.end(), 0.0f);

    computeBinGains (bandGainDb, delta);

    fft.takeLatestPlans();
    // Frame j began j hops before the one that starts the FIFOs; its samples from j hops on lie
    // ahead of fifoPos. Each is windowed straight from the history, in its one or two parts.
    const ScratchLease lease (*this);
    for (int j = 0; j < 4; ++j)
    {
        const int start = (history.writePos - n - hop * j) & historyMask;
        const int olderCount = std::min (n, history.size - start);
        analyseIntoWorkBuffers (history.left + start, history.right + start, olderCount, history.left, history.right);
        applyGainsAndSynthesize (hop * j);
    }
    mixRamp = mixRampNow;
}

void SpectralGain::process (float* left, float* right, int numSamples, bool stereo, Analyzer& analyzer,
                            CarveEngine& carve, float mix, bool delta, DryRecord* record,
                            BeforeGains** beforeGains) noexcept
{
    // Written so that a NaN mix counts as 0: a NaN ramp would never move again.
    const float target = delta ? 1.0f : (mix > 0.0f ? std::min (mix, 1.0f) : 0.0f);
    if (mixRamp < 0.0f)
        mixRamp = target;

    // Runs end where a frame is due or where the circular buffers wrap, so the per-sample work is
    // one plain loop per channel over contiguous memory.
    for (int done = 0; done < numSamples;)
    {
        const int recordRoom = record != nullptr ? record->size - record->writePos : numSamples;
        const int run = std::min ({ numSamples - done, hop - hopCounter, fftSize - fifoPos, recordRoom });
        float* recordL = record != nullptr ? record->left + record->writePos : nullptr;
        float* recordR = record != nullptr ? record->right + record->writePos : nullptr;
        mixRun (left + done, stereo ? right + done : nullptr, recordL, recordR, run, stereo, target);
        if (record != nullptr)
            record->writePos = (record->writePos + run) & (record->size - 1);
        done += run;
        fifoPos = (fifoPos + run) & mask;
        hopCounter += run;
        if (hopCounter == hop)
        {
            hopCounter = 0;
            processFrame (analyzer, carve, stereo, delta, beforeGains);
        }
    }
}

void SpectralGain::mixRun (float* left, float* right, float* recordL, float* recordR, int count, bool stereo,
                           float target) noexcept
{
    const auto p = (size_t) fifoPos;
    float* wetL = outAccL.data() + p;
    float* wetR = outAccR.data() + p;
    float* dryL = inFifoL.data() + p;
    float* dryR = inFifoR.data() + p;

    // While the mix glides towards its target, it moves sample by sample.
    int i = 0;
    for (; i < count && mixRamp != target; ++i)
    {
        mixRamp = mixRamp < target ? std::min (mixRamp + rampStep, target) : std::max (mixRamp - rampStep, target);
        const float inL = left[i];
        const float inR = stereo ? right[i] : inL;
        const float outL = wetL[i] * mixRamp + dryL[i] * (1.0f - mixRamp);
        const float outR = wetR[i] * mixRamp + dryR[i] * (1.0f - mixRamp);
        wetL[i] = wetR[i] = 0.0f;
        dryL[i] = inL;
        dryR[i] = inR;
        if (recordL != nullptr)
        {
            recordL[i] = inL;
            recordR[i] = inR;
        }
        left[i] = outL;
        if (stereo)
            right[i] = outR;
    }

    const int rest = count - i;
    const float wet = mixRamp, dry = 1.0f - mixRamp;
    if (recordL != nullptr)
    {
        recordL += i;
        recordR += i;
    }
    if (stereo)
    {
        mixChannel (right + i, dryR + i, wetR + i, recordR, rest, wet, dry);
    }
    else
    {
        // Mono: the right history takes the left input, so a later stereo block finds it in step.
        std::copy_n (left + i, rest, dryR + i);
        if (recordR != nullptr)
            std::copy_n (left + i, rest, recordR);
        std::fill_n (wetR + i, rest, 0.0f);
    }
    mixChannel (left + i, dryL + i, wetL + i, recordL, rest, wet, dry);
}

int SpectralGain::windowIntoFrame (const float* older, int olderCount, const float* newer) noexcept
{
    const float* w = tables->window.data();
    float* out = work.frame;
    const float peak = std::max (windowAndPeak (out, w, older, olderCount),
                                 windowAndPeak (out + olderCount, w + olderCount, newer, fftSize - olderCount));
    const int exponent = exponentForPeak (peak);
    if (exponent != 0)
        scaleInPlace (out, fftSize, std::ldexp (1.0f, -exponent));
    return exponent;
}

int SpectralGain::windowPairIntoFrame (const float* olderL, const float* olderR, int olderCount, const float* newerL,
                                       const float* newerR) noexcept
{
    // Both channels share one scale: the mid signal adds them.
    const float* w = tables->window.data();
    float* out = work.frame;
    const int newerCount = fftSize - olderCount;
    const float peak = std::max (windowPairAndPeak (out, w, olderL, olderR, olderCount),
                                 windowPairAndPeak (out + 2 * olderCount, w + olderCount, newerL, newerR, newerCount));
    const int exponent = exponentForPeak (peak);
    if (exponent != 0)
        scaleInPlace (out, 2 * fftSize, std::ldexp (1.0f, -exponent));
    return exponent;
}

namespace
{
// Asks for an array's lines ahead of the loops that read them, into the level-2 cache: where many
// instances run one after another, a frame finds its own state evicted by theirs, and the fetches
// then overlap other work instead of stalling the loops.
void prefetchBytes (const void* start, size_t bytes) noexcept
{
    const auto* p = static_cast<const char*> (start);
    for (size_t i = 0; i < bytes; i += 64)
        __builtin_prefetch (p + i, 1, 2);
}

void prefetchArray (const float* values, int count) noexcept
{
    prefetchBytes (values, sizeof (float) * (size_t) count);
}

// The cells of a circular array of size mask + 1 that count samples from position on touch.
void prefetchCircular (const float* values, int mask, int position, int count) noexcept
{
    const int first = std::min (count, mask + 1 - position);
    prefetchArray (values + position, first);
    if (count > first)
        prefetchArray (values, count - first);
}
} // namespace

void SpectralGain::prefetchFrameState (const Analyzer& analyzer, const CarveEngine& carve, bool stereo) const noexcept
{
    prefetchArray (inFifoL.data(), fftSize);
    if (stereo)
        prefetchArray (inFifoR.data(), fftSize);
    prefetchBytes (&analyzer, sizeof (analyzer));
    prefetchBytes (&carve, sizeof (carve));
    prefetchArray (magnitude.data(), fftSize / 2 + 1);
    prefetchArray (binGain.data(), fftSize / 2 + 1);
    prefetchArray (outAccL.data(), fftSize);
    prefetchArray (outAccR.data(), fftSize);
}

void SpectralGain::prefetchRun (int numSamples, bool stereo) const noexcept
{
    const int count = std::min (numSamples, fftSize);
    prefetchCircular (inFifoL.data(), mask, fifoPos, count);
    prefetchCircular (outAccL.data(), mask, fifoPos, count);
    if (stereo)
    {
        prefetchCircular (inFifoR.data(), mask, fifoPos, count);
        prefetchCircular (outAccR.data(), mask, fifoPos, count);
    }
}

void SpectralGain::processFrame (Analyzer& analyzer, CarveEngine& carve, bool stereo, bool delta,
                                 BeforeGains** beforeGains) noexcept
{
    // Measured plans, once the planner has them, take over here, at a hop boundary: the frames
    // before and after differ by float rounding only.
    fft.takeLatestPlans();
    const ScratchLease lease (*this);
    // The oldest sample, at fifoPos, comes first. A mono input is the same on both sides, so one
    // real transform serves for both; a stereo one takes one complex transform of both channels.
    const int olderCount = fftSize - fifoPos;
    const int bins = std::min (fftSize / 2 + 1, analyzer.binsRead);
    if (stereo)
    {
        frameExponent = windowPairIntoFrame (inFifoL.data() + fifoPos, inFifoR.data() + fifoPos, olderCount,
                                             inFifoL.data(), inFifoR.data());
        fft.forwardPair (work.frame, work.spectrum);
        pairMidMagnitudes (magnitude.data(), work.spectrum, fftSize, bins, windowNorm);
    }
    else
    {
        frameExponent = windowIntoFrame (inFifoL.data() + fifoPos, olderCount, inFifoL.data());
        fft.forward (work.frame, work.spectrum);
        midMagnitudes (magnitude.data(), work.spectrum, work.spectrum, bins, windowNorm);
    }

    analyzer.updateBands (magnitude.data(), (float) frameExponent * kDbPerExponent);
    if (beforeGains != nullptr && *beforeGains != nullptr)
    {
        (*beforeGains)->call ((*beforeGains)->context);
        *beforeGains = nullptr;
    }
    carve.updateGains (analyzer.bandDb);
    computeBinGains (carve.gainDb, delta);
    applyGainsAndSynthesize (0, stereo);
}

void SpectralGain::computeBinGains (const float* bandGainDb, bool delta) noexcept
{
    // Band gains often hold still for many frames (no peer, or a settled cut); the table then
    // stays as it is.
    if (binGainsValid && delta == binGainsDelta &&
        std::memcmp (bandGainDb, binGainsBandDb, sizeof (binGainsBandDb)) == 0)
        return;
    const int bins = fftSize / 2 + 1;
    if (binGainsValid && delta == binGainsDelta)
        updateBinGains (binGain.data(), bandGainDb, binGainsBandDb, tables->bandBinStart, tables->binFrac.data(), bins,
                        delta);
    else
        bandGainsToBinGains (binGain.data(), bandGainDb, tables->bandBinStart, tables->binFrac.data(), bins, delta);
    std::memcpy (binGainsBandDb, bandGainDb, sizeof (binGainsBandDb));
    binGainsDelta = delta;
    binGainsValid = true;
}

void SpectralGain::analyseIntoWorkBuffers (const float* olderL, const float* olderR, int olderCount,
                                           const float* newerL, const float* newerR) noexcept
{
    frameExponent = windowPairIntoFrame (olderL, olderR, olderCount, newerL, newerR);
    fft.forwardPair (work.frame, work.spectrum);
}

namespace
{
// Clamps to the finite range: an overflow to infinity becomes the largest float of its sign. A NaN
// stays a NaN.
float saturate (float x) noexcept
{
    return std::min (std::max (x, -FLT_MAX), FLT_MAX);
}

// A frame that was scaled down goes back up to its true level here. Near the top of the float
// range the sum of overlapping frames (or a boosted band) can exceed it: the accumulator then
// saturates instead of turning infinite, and a later NaN (infinity minus infinity) cannot arise.
// Frames within the limit add far too little to overflow an accumulator, even a saturated one.
// Sample i of the left channel is frame[stride * i], of the right frame[stride * i + stride - 1]:
// a stereo frame's (stride 2) interleaved pair, a mono frame's (stride 1) one sample for both.
void overlapAddScaledBack (float* accL, float* accR, const float* frame, int stride, const float* window, float up,
                           int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        accL[i] = saturate (accL[i] + saturate (frame[stride * i] * window[i] * up));
        accR[i] = saturate (accR[i] + saturate (frame[stride * i + stride - 1] * window[i] * up));
    }
}
} // namespace

void SpectralGain::overlapAddFrame (int firstSample, bool stereo) noexcept
{
    // Frame sample 0 belongs at fifoPos; the accumulators wrap like the FIFOs.
    const int n = fftSize;
    const int stride = stereo ? 2 : 1;
    const float* w = tables->scaledSynthesisWindow.data();
    const float up = std::ldexp (1.0f, frameExponent);
    for (int k = firstSample, q = fifoPos; k < n;)
    {
        const int run = std::min (n - k, n - q);
        float* accL = outAccL.data() + q;
        float* accR = outAccR.data() + q;
        const float* time = work.frame + stride * k;
        if (frameExponent != 0)
            overlapAddScaledBack (accL, accR, time, stride, w + k, up, run);
        else if (stereo)
            overlapAddPair (accL, accR, time, w + k, run);
        else
            overlapAddTwice (accL, accR, time, w + k, run);
        k += run;
        q = (q + run) & mask;
    }
}

void SpectralGain::applyGainsAndSynthesize (int firstSample, bool bothChannels) noexcept
{
    if (bothChannels)
    {
        applyPairBinGains (work.spectrum, binGain.data(), fftSize);
        fft.inversePair (work.spectrum, work.frame);
    }
    else
    {
        // The real inverse transform reads bins 0..N/2 only, so only those are scaled.
        applyBinGains (work.spectrum, binGain.data(), fftSize / 2 + 1);
        fft.inverse (work.spectrum, work.frame);
    }
    overlapAddFrame (firstSample, bothChannels);
}
} // namespace bw
