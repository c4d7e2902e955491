#include "bench/FloorTransforms.h"

#include "engine/FrameScratch.h"
#include "engine/RealFft.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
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
// Each channel's arrays in one block: the spectrum a whole number of 4 KiB pages after the input
// and the inverse transform's output 64 bytes past the next such boundary, as the product's
// transforms had them when it ran real transforms per channel. Kept so, the floor stays the
// same whatever the product's work sets become.
struct ChannelArrays
{
    static constexpr size_t kSpectrumOffset = FrameScratchPool::kMaxSize;
    static constexpr size_t kOutputOffset = kSpectrumOffset + FrameScratchPool::kMaxSize + 16;

    AlignedFloats block;
    float* time = nullptr;
    float* spectrum = nullptr;
    float* output = nullptr;

    ChannelArrays()
    {
        block.allocate (kOutputOffset + FrameScratchPool::kMaxSize + 16);
        time = block.data();
        spectrum = block.data() + kSpectrumOffset;
        output = block.data() + kOutputOffset;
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
// takes, the product's own planner included. FFTW_MEASURE picks by timing one transform on one set
// of arrays, and its picks differ from run to run: some run a third slower on a hop's two channels,
// whose arrays together no longer fit the first-level cache, than on the one set they were timed
// on. Of three pairs, each measured afresh (the wisdom of the one before forgotten), the floor is
// the one that runs a hop fastest: timed in alternation with the others as the floor runs them,
// on both channels' arrays, on audio-like input.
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
    ChannelArrays channels[2];
    uint32_t noise = 1;
    for (auto& channel : channels)
        for (int i = 0; i < n; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            channel.time[i] = (float) (noise >> 8) / 16777216.0f - 0.5f;
        }
    std::vector<std::vector<double>> times (candidates.size());
    for (int round = 0; round < 301; ++round)
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            const auto start = std::chrono::steady_clock::now();
            for (auto& channel : channels)
                runPair (candidates[c], channel);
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
