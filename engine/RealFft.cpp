#include "engine/RealFft.h"

#include <algorithm>
#include <mutex>
#include <vector>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>
#endif

namespace bw
{
namespace
{
// FFTW's planner is not thread-safe (nor every backend JUCE can use), and hosts prepare instances
// on several threads at once while the planner may be measuring in the background. Making and
// destroying plans and reading and writing wisdom never happen on the audio thread, so a lock is
// fine there; performing transforms needs none.
std::mutex& planMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

std::mutex& RealFft::plannerMutex() noexcept
{
    return planMutex();
}

RealFft::RealFft() = default;

RealFft::~RealFft()
{
    release();
}

#if BW_REAL_FFT_USES_FFTW

void RealFft::prepare (int order)
{
    const int n = 1 << order;
    if (n == length && plans != nullptr)
        return;
    release();
    latest = FftPlanner::get().plansFor (n, FftKind::real);
    latestPair = FftPlanner::get().plansFor (n, FftKind::stereo);
    takeLatestPlans();
    length = n;
}

void RealFft::takeLatestPlans() noexcept
{
    plans = latest->load (std::memory_order_acquire);
    pairPlans = latestPair->load (std::memory_order_acquire);
}

bool RealFft::runsMeasuredPlans() const noexcept
{
    return plans != nullptr && plans->measured && pairPlans->measured;
}

void RealFft::release() noexcept
{
    // The plans belong to the planner and stay for the life of the process.
    latest = latestPair = nullptr;
    plans = pairPlans = nullptr;
    length = 0;
}

void RealFft::forward (const float* time, float* spectrum) noexcept
{
    // The forward plan preserves its input (the default of real-to-complex plans).
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans->forward), const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans->inverse), reinterpret_cast<fftwf_complex*> (spectrum), time);
}

void RealFft::forwardPair (const float* time, float* spectrum) noexcept
{
    // The forward plan preserves its input (made without FFTW_DESTROY_INPUT).
    fftwf_execute_dft (static_cast<fftwf_plan> (pairPlans->forward),
                       reinterpret_cast<fftwf_complex*> (const_cast<float*> (time)),
                       reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inversePair (float* spectrum, float* time) noexcept
{
    fftwf_execute_dft (static_cast<fftwf_plan> (pairPlans->inverse), reinterpret_cast<fftwf_complex*> (spectrum),
                       reinterpret_cast<fftwf_complex*> (time));
}

float RealFft::inverseScale() const noexcept
{
    return 1.0f / (float) length;
}

const char* RealFft::backendName() noexcept
{
    return "FFTW 3 (fftw3f, static), out of place";
}

#else

void RealFft::prepare (int order)
{
    const int n = 1 << order;
    if (n == length && fft != nullptr)
        return;
    release();
    work.allocate (2 * (size_t) n);
    const std::lock_guard<std::mutex> lock (planMutex());
    fft = std::make_unique<juce::dsp::FFT> (order);
    length = n;
}

void RealFft::takeLatestPlans() noexcept {}

bool RealFft::runsMeasuredPlans() const noexcept
{
    return false;
}

void RealFft::release() noexcept
{
    if (fft == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (planMutex());
    fft.reset();
    length = 0;
}

// JUCE transforms in place on 2N floats; only bins 0..N/2 are ever read back, and its inverse
// rebuilds the upper half from them, so only those are copied.
void RealFft::forward (const float* time, float* spectrum) noexcept
{
    std::copy_n (time, length, work.data());
    fft->performRealOnlyForwardTransform (work.data(), true);
    std::copy_n (work.data(), length + 2, spectrum);
}

void RealFft::inverse (float* spectrum, float* time) noexcept
{
    std::copy_n (spectrum, length + 2, work.data());
    fft->performRealOnlyInverseTransform (work.data());
    std::copy_n (work.data(), length, time);
}

// JUCE's complex transforms run out of place on (re, im) pairs, and its inverse normalises itself
// as its real one does.
void RealFft::forwardPair (const float* time, float* spectrum) noexcept
{
    fft->perform (reinterpret_cast<const juce::dsp::Complex<float>*> (time),
                  reinterpret_cast<juce::dsp::Complex<float>*> (spectrum), false);
}

void RealFft::inversePair (float* spectrum, float* time) noexcept
{
    fft->perform (reinterpret_cast<const juce::dsp::Complex<float>*> (spectrum),
                  reinterpret_cast<juce::dsp::Complex<float>*> (time), true);
}

float RealFft::inverseScale() const noexcept
{
    return 1.0f;
}

const char* RealFft::backendName() noexcept
{
    return "JUCE's built-in FFT (juce::dsp::FFT)";
}

#endif
} // namespace bw
