#include "bench/FloorTransforms.h"

#include "engine/RealFft.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#if BW_REAL_FFT_USES_FFTW
#include <fftw3.h>

#include <map>
#endif

namespace bw::bench
{
#if BW_REAL_FFT_USES_FFTW

namespace
{
struct MeasuredPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// Seconds per forward and inverse transform of the pair, the median of many runs.
double secondsPerPair (const MeasuredPair& pair, AlignedFloats& time, AlignedFloats& spectrum, AlignedFloats& output)
{
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
    std::vector<double> runs;
    for (int r = 0; r < 301; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 4; ++k)
        {
            fftwf_execute_dft_r2c (pair.forward, time.data(), bins);
            fftwf_execute_dft_c2r (pair.inverse, bins, output.data());
        }
        runs.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element (runs.begin(), runs.begin() + 150, runs.end());
    return runs[150] / 4.0;
}

// Measured once per length and process, under the lock every caller of FFTW's planner in the
// process takes, the product's own planner included. FFTW_MEASURE picks by timing, which a busy
// machine disturbs: of three plans, each measured afresh (the wisdom of the one before forgotten),
// the one that then runs fastest is kept.
MeasuredPair measuredPlans (int n)
{
    static std::map<int, MeasuredPair> made;
    const std::lock_guard<std::mutex> lock (bw::RealFft::plannerMutex());
    auto& best = made[n];
    if (best.forward != nullptr)
        return best;
    // Planning with FFTW_MEASURE overwrites the arrays, so they are the planner's own; every
    // array a plan is executed on later is aligned alike (AlignedFloats).
    // The lengths the benchmarks use, in a range the compiler can see (no warning about the sizes).
    const auto size = (size_t) std::clamp (n, 2, 1 << 16);
    AlignedFloats time, spectrum, output;
    time.allocate (size);
    spectrum.allocate (size + 2);
    output.allocate (size);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.data());
    double bestSeconds = 0.0;
    for (int candidate = 0; candidate < 3; ++candidate)
    {
        fftwf_forget_wisdom();
        MeasuredPair pair;
        pair.forward = fftwf_plan_dft_r2c_1d (n, time.data(), bins, FFTW_MEASURE);
        pair.inverse = fftwf_plan_dft_c2r_1d (n, bins, output.data(), FFTW_MEASURE | FFTW_DESTROY_INPUT);
        std::fill_n (time.data(), n, 0.25f);
        const double seconds = secondsPerPair (pair, time, spectrum, output);
        if (best.forward == nullptr || seconds < bestSeconds)
        {
            std::swap (best, pair);
            bestSeconds = seconds;
        }
        if (pair.forward != nullptr)
        {
            fftwf_destroy_plan (pair.forward);
            fftwf_destroy_plan (pair.inverse);
        }
    }
    return best;
}
} // namespace

struct HopTransforms::Plans
{
    MeasuredPair pair;
};

void HopTransforms::run() noexcept
{
    auto* binsL = reinterpret_cast<fftwf_complex*> (spectrumL.data());
    auto* binsR = reinterpret_cast<fftwf_complex*> (spectrumR.data());
    fftwf_execute_dft_r2c (plans->pair.forward, timeL.data(), binsL);
    fftwf_execute_dft_r2c (plans->pair.forward, timeR.data(), binsR);
    fftwf_execute_dft_c2r (plans->pair.inverse, binsL, output.data());
    fftwf_execute_dft_c2r (plans->pair.inverse, binsR, output.data());
    benchmark::DoNotOptimize (output.data());
}

#else

struct HopTransforms::Plans
{
    bw::RealFft fft;
};

void HopTransforms::run() noexcept
{
    plans->fft.forward (timeL.data(), spectrumL.data());
    plans->fft.forward (timeR.data(), spectrumR.data());
    plans->fft.inverse (spectrumL.data(), output.data());
    plans->fft.inverse (spectrumR.data(), output.data());
    benchmark::DoNotOptimize (output.data());
}

#endif

HopTransforms::HopTransforms (int order, const float* left, const float* right) : plans (std::make_unique<Plans>())
{
    const auto n = (size_t) 1 << order;
#if BW_REAL_FFT_USES_FFTW
    plans->pair = measuredPlans ((int) n);
#else
    plans->fft.prepare (order);
#endif
    for (auto* array : { &timeL, &timeR, &output })
        array->allocate (n);
    spectrumL.allocate (n + 2);
    spectrumR.allocate (n + 2);
    std::copy_n (left, n, timeL.data());
    std::copy_n (right, n, timeR.data());
}

HopTransforms::~HopTransforms() = default;
} // namespace bw::bench
