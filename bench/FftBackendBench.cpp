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
// on the layout of its work sets.
void prepareMeasured (bw::RealFft& fft, benchmark::State& state)
{
    fft.prepare (orderOf (state));
    bw::FftPlanner::get().measureNow();
    fft.takeLatestPlans();
    state.counters["measured"] = fft.runsMeasuredPlans() ? 1 : 0;
}

void FftProduct (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = 1 << orderOf (state);
    bw::RealFft fft;
    prepareMeasured (fft, state);
    bw::AlignedFloats block, output;
    block.allocate (bw::FrameScratchPool::kSetFloats);
    output.allocate ((size_t) n);
    const auto arrays = bw::FrameScratchPool::arraysIn (block.data());
    const auto input = windowedNoise (n);
    std::copy_n (input.data(), n, arrays.frame);
    for (auto _ : state)
    {
        fft.forward (arrays.frame, arrays.spectrum);
        fft.inverse (arrays.spectrum, output.data());
        benchmark::DoNotOptimize (output.data());
    }
}

// What a stereo frame runs: one complex transform of both channels, and back.
void FftProductPair (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = 1 << orderOf (state);
    bw::RealFft fft;
    prepareMeasured (fft, state);
    bw::AlignedFloats block, output;
    block.allocate (bw::FrameScratchPool::kSetFloats);
    output.allocate (2 * (size_t) n);
    const auto arrays = bw::FrameScratchPool::arraysIn (block.data());
    const auto input = windowedNoise (n);
    for (int i = 0; i < n; ++i)
        arrays.frame[2 * i] = arrays.frame[2 * i + 1] = input[(size_t) i];
    for (auto _ : state)
    {
        fft.forwardPair (arrays.frame, arrays.spectrum);
        fft.inversePair (arrays.spectrum, output.data());
        benchmark::DoNotOptimize (output.data());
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
