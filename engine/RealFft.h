#pragma once

#include "engine/AlignedFloats.h"
#include "engine/FftPlanner.h"

#include <atomic>
#include <memory>
#include <mutex>

#if ! BW_REAL_FFT_USES_FFTW
#include <juce_dsp/juce_dsp.h>
#endif

namespace bw
{
// Real transforms of one power-of-two length, out of place, on arrays the caller owns: of one
// channel, or of two at once as one complex transform of left + i right (half the work of two
// real ones here; the two channels' spectra are its even and odd parts). prepare
// finds the plans (it may allocate and take the plan lock); forward and inverse then neither
// allocate nor lock, so they can run on the audio thread. With FFTW every transform of one length
// in the process executes the same two plans (executing a plan on new arrays is thread-safe), so
// what a transform reads besides its arrays is one set of plans, warm in cache, however many
// instances there are: estimated ones first, measured ones once the planner has them
// (FftPlanner.h), taken up by takeLatestPlans. Executed in place, FFTW's real transforms allocate
// a buffer on every call; out of place, on aligned arrays, they allocate nothing and take the SIMD
// codelets. Without FFTW (an Apple build, a machine set up by hand), juce::dsp::FFT does the work
// behind the same calls.
class RealFft
{
public:
    RealFft();
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // Takes the plans of length 2^order that the process has (made on first use); keeps them when
    // they are of that length already.
    void prepare (int order);

    // Takes up the best plans the process has for the length now: the measured ones once the
    // planner published them. One atomic load, so it may run on the audio thread; called where a
    // frame starts, so all transforms of a frame run one pair of plans.
    void takeLatestPlans() noexcept;

    // Whether the plans taken are measured ones.
    bool runsMeasuredPlans() const noexcept;

    int size() const noexcept { return length; }

    // time: N samples; spectrum: N + 2 floats, bins 0..N/2 as (re, im) pairs. Both arrays are
    // AlignedFloats (FFTW executes a plan only on arrays aligned like those it was made for)
    // and distinct. time is left as it was.
    void forward (const float* time, float* spectrum) noexcept;

    // Reads bins 0..N/2 and overwrites them; writes N samples to time, which are the forward
    // transform's input times 1 / inverseScale().
    void inverse (float* spectrum, float* time) noexcept;

    // The same for two channels at once: time holds N (left, right) pairs, spectrum the N complex
    // bins of left + i right (2N floats), both AlignedFloats and distinct. The forward transform
    // leaves time as it was, the inverse overwrites the spectrum.
    void forwardPair (const float* time, float* spectrum) noexcept;
    void inversePair (float* spectrum, float* time) noexcept;

    // The factor that turns the inverse's output back into the forward transform's input: FFTW's
    // transforms are unnormalised (1/N), JUCE's normalise themselves (1). A power of two, so a
    // caller can fold it exactly into a multiply it does anyway.
    float inverseScale() const noexcept;

    static const char* backendName() noexcept;

    // Whether the backend has plans to measure (FFTW); JUCE's transform has one algorithm.
#if BW_REAL_FFT_USES_FFTW
    static constexpr bool kMeasuresPlans = true;
#else
    static constexpr bool kMeasuresPlans = false;
#endif

    // FFTW's planner is not thread-safe: every call into it in the process (making, destroying
    // plans, reading and writing wisdom) holds this lock, the benchmarks' own plans included.
    static std::mutex& plannerMutex() noexcept;

private:
    void release() noexcept;

    int length = 0;
#if BW_REAL_FFT_USES_FFTW
    // The planner's pointers to the best plans of this length (real and pair), and the plans they
    // pointed to when they were last taken up.
    const std::atomic<const FftPlanPair*>* latest = nullptr;
    const std::atomic<const FftPlanPair*>* latestPair = nullptr;
    const FftPlanPair* plans = nullptr;
    const FftPlanPair* pairPlans = nullptr;
#else
    std::unique_ptr<juce::dsp::FFT> fft;
    AlignedFloats work; // 2N: JUCE transforms in place
#endif
};
} // namespace bw
