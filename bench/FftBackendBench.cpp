// The FFT backends, one forward and one inverse real transform per iteration, per length: the
// product's own transform (bw::RealFft, out of place on a work set's layout, measured plans), juce::dsp::FFT with the
// backend JUCE's switch gives it (FFTW in place where the product links FFTW: how the engine ran
// its transforms before it had its own), and JUCE's built-in fallback.
#include "bench/BenchSupport.h"
#include "bench/fallback/FallbackFft.h"
#include "engine/FftPlanner.h"
#include "engine/FrameScratch.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace
{
using namespace bw::bench;

// The registered orders (10 to 12), kept in a range the compiler can see, so it does not take
// the array sizes below for possibly negative or overflowing ones (at most a work set's length).
int orderOf (const benchmark::State& state)
{
    return std::clamp ((int) state.range (0), 4, 12);
}

std::vector<float> windowedNoise (int n)
{
    SignalLoop signal (4);
    std::vector<float> buffer ((size_t) (2 * n), 0.0f);
    for (int k = 0; k < n; ++k)
        buffer[(size_t) k] = signal.left()[k] * (0.5f - 0.5f * std::cos (6.2831853f * (float) k / (float) n));
    return buffer;
}

// A transform of the benchmark's length on the plans the product runs once its planner is done,
// the work-set layout its frames run them on, windowed noise in the frame (interleaved as both
// channels of a stereo frame when stereo), and an output array of its own for the inverse: one
// back into the frame would feed the next forward transform N times larger.
struct ProductTransform
{
    bw::RealFft fft;
    bw::AlignedFloats block, output;
    bw::FrameScratchPool::Arrays arrays{};

    ProductTransform (benchmark::State& state, bool stereo)
    {
        const int n = 1 << orderOf (state);
        fft.prepare (orderOf (state));
        bw::FftPlanner::get().measureNow();
        fft.takeLatestPlans();
        state.counters["measured"] = fft.runsMeasuredPlans() ? 1 : 0;
        block.allocate (bw::FrameScratchPool::kSetFloats);
        output.allocate ((stereo ? 2 : 1) * (size_t) n);
        arrays = bw::FrameScratchPool::arraysIn (block.data());
        const auto input = windowedNoise (n);
        for (int i = 0; i < n; ++i)
            if (stereo)
                arrays.frame[2 * i] = arrays.frame[2 * i + 1] = input[(size_t) i];
            else
                arrays.frame[i] = input[(size_t) i];
    }
};

void FftProduct (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    ProductTransform t (state, false);
    for (auto _ : state)
    {
        t.fft.forward (t.arrays.frame, t.arrays.spectrum);
        t.fft.inverse (t.arrays.spectrum, t.output.data());
        benchmark::DoNotOptimize (t.output.data());
    }
}

// What a stereo frame runs: one complex transform of both channels, and back.
void FftProductPair (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    ProductTransform t (state, true);
    for (auto _ : state)
    {
        t.fft.forwardPair (t.arrays.frame, t.arrays.spectrum);
        t.fft.inversePair (t.arrays.spectrum, t.output.data());
        benchmark::DoNotOptimize (t.output.data());
    }
}

// The floor's transforms (FloorTransforms.h), the hop's two pairs per iteration.
void FftFloor (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto input = windowedNoise (1 << orderOf (state));
    HopTransforms floor (orderOf (state), input.data(), input.data());
    for (auto _ : state)
        floor.run();
}

void FftJuce (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int order = orderOf (state);
    const juce::dsp::FFT fft (order);
    auto buffer = windowedNoise (1 << order);
    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        fft.performRealOnlyInverseTransform (buffer.data());
        benchmark::DoNotOptimize (buffer.data());
    }
}

void FftFallback (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int order = orderOf (state);
    void* fft = bwFallbackFftCreate (order);
    auto buffer = windowedNoise (1 << order);
    for (auto _ : state)
    {
        bwFallbackFftForward (fft, buffer.data());
        bwFallbackFftInverse (fft, buffer.data());
        benchmark::DoNotOptimize (buffer.data());
    }
    bwFallbackFftDestroy (fft);
}
} // namespace

BENCHMARK (FftProduct)->ArgNames ({ "order" })->DenseRange (10, 12);
BENCHMARK (FftProductPair)->ArgNames ({ "order" })->DenseRange (10, 12);
BENCHMARK (FftFloor)->ArgNames ({ "order" })->DenseRange (10, 12);
BENCHMARK (FftJuce)->ArgNames ({ "order" })->DenseRange (10, 12);
BENCHMARK (FftFallback)->ArgNames ({ "order" })->DenseRange (10, 12);
