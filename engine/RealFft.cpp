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
// Plan creation and destruction are not thread-safe in FFTW (nor in every backend JUCE can use),
// and hosts prepare and destroy instances on several threads at once. prepare and the destructor
// are not real-time, so a lock is fine there; performing transforms needs none.
std::mutex& planMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

RealFft::RealFft() = default;

RealFft::~RealFft()
{
    release();
}

#if BW_REAL_FFT_USES_FFTW

struct RealFft::Plans
{
    int length = 0;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    // Runs when the last transform of this length is released, never under planMutex.
    ~Plans()
    {
        const std::lock_guard<std::mutex> lock (planMutex());
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
    }
};

namespace
{
// The plans in use, by length, guarded by planMutex; an entry expires with its last transform.
// Only an entry of the wanted length is locked: a shared pointer taken here and dropped again
// could be the last one and destroy its plans under the lock.
struct KnownPlans
{
    int length;
    std::weak_ptr<const RealFft::Plans> plans;
};

std::vector<KnownPlans>& knownPlans()
{
    static std::vector<KnownPlans> plans;
    return plans;
}
} // namespace

void RealFft::prepare (int order)
{
    const int n = 1 << order;
    if (n == length && plans != nullptr)
        return;
    release();

    // Estimated plans depend only on the length, the flags and the arrays' alignment, so every
    // run picks the same algorithm and the output is the same sample for sample; measured plans
    // would not be. The arrays only lend the plans their alignment: estimating does not touch them.
    AlignedFloats time, spectrum;
    time.allocate ((size_t) n);
    spectrum.allocate ((size_t) n + 2);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());

    std::shared_ptr<Plans> made;
    {
        const std::lock_guard<std::mutex> lock (planMutex());
        auto& known = knownPlans();
        for (const auto& entry : known)
        {
            if (entry.length != n)
                continue;
            // A plan set whose last owner is on its way out yields nothing here and is replaced.
            if (auto found = entry.plans.lock())
            {
                plans = std::move (found);
                length = n;
                return;
            }
        }
        made = std::make_shared<Plans>();
        made->length = n;
        made->forward = fftwf_plan_dft_r2c_1d (n, time.data(), bins, FFTW_ESTIMATE);
        // A complex-to-real transform always works on its input; out of place it needs no buffer.
        made->inverse = fftwf_plan_dft_c2r_1d (n, bins, time.data(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        known.erase (std::remove_if (known.begin(), known.end(), [] (const auto& e) { return e.plans.expired(); }),
                     known.end());
        known.push_back ({ n, made });
    }
    plans = std::move (made);
    length = n;
}

void RealFft::release() noexcept
{
    // Outside the lock: dropping the last owner destroys the plans, which takes it.
    plans.reset();
    length = 0;
}

void RealFft::forward (const float* time, float* spectrum) noexcept
{
    // The forward plan preserves its input (the default of real-to-complex plans).
    fftwf_execute_dft_r2c (plans->forward, const_cast<float*> (time), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum), time);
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
