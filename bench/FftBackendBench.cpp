// The FFT backend: the one the product links (FFTW through JUCE's switch) against JUCE's
// built-in fallback, one forward and one inverse real transform per iteration, per length.
#include "bench/BenchSupport.h"
#include "bench/fallback/FallbackFft.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace bw::bench;

std::vector<float> windowedNoise (int n)
{
    SignalLoop signal (4);
    std::vector<float> buffer ((size_t) (2 * n), 0.0f);
    for (int k = 0; k < n; ++k)
        buffer[(size_t) k] = signal.left()[k] * (0.5f - 0.5f * std::cos (6.2831853f * (float) k / (float) n));
    return buffer;
}

void FftProduct (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int order = (int) state.range (0);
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
    const int order = (int) state.range (0);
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
BENCHMARK (FftFallback)->ArgNames ({ "order" })->DenseRange (10, 12);
