#include "bench/FloorTransforms.h"

#include "engine/FrameScratch.h"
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
namespace
{
// Each channel's arrays in one block laid out like a frame's work set (FrameScratchPool): the
// spectrum and the inverse transform's output a whole number of 4 KiB pages after the input, as
// the product's transforms have them.
struct ChannelArrays
{
    AlignedFloats block;
    float* time = nullptr;
    float* spectrum = nullptr;
    float* output = nullptr;

    ChannelArrays()
    {
        block.allocate (FrameScratchPool::kSetFloats);
        const auto arrays = FrameScratchPool::arraysIn (block.data());
        time = arrays.frame;
        spectrum = arrays.spectrumL;
        output = arrays.spectrumR;
    }
};
} // namespace

#if BW_REAL_FFT_USES_FFTW

namespace
{
struct MeasuredPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

void runPair (const MeasuredPair& pair, ChannelArrays& a) noexcept
{
    auto* bins = reinterpret_cast<fftwf_complex*> (a.spectrum);
    fftwf_execute_dft_r2c (pair.forward, a.time, bins);
    fftwf_execute_dft_c2r (pair.inverse, bins, a.output);
}

// Made once per length and process, under the lock every caller of FFTW's planner in the process
// takes, the product's own planner included. FFTW_MEASURE picks by timing, and on a busy machine
// it now and then picks plans that run a third slower than those it picks otherwise: of three
// pairs, each measured afresh (the wisdom of the one before forgotten) and then timed in
// alternation with the others, the fastest is the floor.
MeasuredPair measuredPlans (int n)
{
    static std::map<int, MeasuredPair> made;
    const std::lock_guard<std::mutex> lock (bw::RealFft::plannerMutex());
    auto& best = made[n];
    if (best.forward != nullptr)
        return best;

    ChannelArrays arrays;
    auto* bins = reinterpret_cast<fftwf_complex*> (arrays.spectrum);
    std::vector<MeasuredPair> candidates;
    for (int c = 0; c < 3; ++c)
    {
        fftwf_forget_wisdom();
        candidates.push_back ({ fftwf_plan_dft_r2c_1d (n, arrays.time, bins, FFTW_MEASURE),
                                fftwf_plan_dft_c2r_1d (n, bins, arrays.output, FFTW_MEASURE | FFTW_DESTROY_INPUT) });
    }
    std::fill_n (arrays.time, n, 0.25f);
    std::vector<std::vector<double>> times (candidates.size());
    for (int round = 0; round < 301; ++round)
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            const auto start = std::chrono::steady_clock::now();
            runPair (candidates[c], arrays);
            times[c].push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    size_t fastest = 0;
    for (size_t c = 0; c < candidates.size(); ++c)
    {
        std::nth_element (times[c].begin(), times[c].begin() + 150, times[c].end());
        if (times[c][150] < times[fastest][150])
            fastest = c;
    }
    for (size_t c = 0; c < candidates.size(); ++c)
        if (c != fastest)
        {
            fftwf_destroy_plan (candidates[c].forward);
            fftwf_destroy_plan (candidates[c].inverse);
        }
    best = candidates[fastest];
    return best;
}
} // namespace

struct HopTransforms::Plans
{
    MeasuredPair pair;
    ChannelArrays left, right;
};

void HopTransforms::run() noexcept
{
    runPair (plans->pair, plans->left);
    runPair (plans->pair, plans->right);
    benchmark::DoNotOptimize (plans->right.output);
}

#else

struct HopTransforms::Plans
{
    bw::RealFft fft;
    ChannelArrays left, right;
};

void HopTransforms::run() noexcept
{
    for (auto* a : { &plans->left, &plans->right })
    {
        plans->fft.forward (a->time, a->spectrum);
        plans->fft.inverse (a->spectrum, a->output);
    }
    benchmark::DoNotOptimize (plans->right.output);
}

#endif

HopTransforms::HopTransforms (int order, const float* left, const float* right) : plans (std::make_unique<Plans>())
{
    // The lengths a work set holds, kept in a range the compiler can see.
    const int n = 1 << std::clamp (order, 1, 12);
#if BW_REAL_FFT_USES_FFTW
    plans->pair = measuredPlans (n);
#else
    plans->fft.prepare (order);
#endif
    std::copy_n (left, n, plans->left.time);
    std::copy_n (right, n, plans->right.time);
}

HopTransforms::~HopTransforms() = default;
} // namespace bw::bench
