#pragma once

#include "engine/AlignedFloats.h"

#if ! BW_REAL_FFT_USES_FFTW
#include <juce_dsp/juce_dsp.h>

#include <memory>
#endif

#if BW_REAL_FFT_USES_FFTW
#include <memory>
#endif

namespace bw
{
// Real transforms of one power-of-two length, out of place, on arrays the caller owns. prepare
// makes the plans (it allocates and takes the plan lock); forward and inverse then neither
// allocate nor lock, so they can run on the audio thread. With FFTW every transform of one length
// in the process executes the same two plans (executing a plan on new arrays is thread-safe), so
// what a transform reads besides its arrays is one set of plans, warm in cache, however many
// instances there are. Executed in place, FFTW's real
// transforms allocate a buffer on every call; out of place, on aligned arrays, they allocate
// nothing and take the SIMD codelets. Without FFTW (an Apple build, a machine set up by hand),
// juce::dsp::FFT does the work behind the same calls.
class RealFft
{
public:
    RealFft();
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // Plans the transforms of length 2^order; keeps the plans when they are of that length already.
    void prepare (int order);

    int size() const noexcept { return length; }

    // time: N samples; spectrum: N + 2 floats, bins 0..N/2 as (re, im) pairs. Both arrays are
    // AlignedFloats (FFTW executes a plan only on arrays aligned like those it was made for)
    // and distinct. time is left as it was.
    void forward (const float* time, float* spectrum) noexcept;

    // Reads bins 0..N/2 and overwrites them; writes N samples to time, which are the forward
    // transform's input times 1 / inverseScale().
    void inverse (float* spectrum, float* time) noexcept;

    // The factor that turns the inverse's output back into the forward transform's input: FFTW's
    // transforms are unnormalised (1/N), JUCE's normalise themselves (1). A power of two, so a
    // caller can fold it exactly into a multiply it does anyway.
    float inverseScale() const noexcept;

    static const char* backendName() noexcept;

#if BW_REAL_FFT_USES_FFTW
    struct Plans; // the forward and inverse plan of one length, shared
#endif

private:
    void release() noexcept;

    int length = 0;
#if BW_REAL_FFT_USES_FFTW
    std::shared_ptr<const Plans> plans;
#else
    std::unique_ptr<juce::dsp::FFT> fft;
    AlignedFloats work; // 2N: JUCE transforms in place
#endif
};
} // namespace bw
