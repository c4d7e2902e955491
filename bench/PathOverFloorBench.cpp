// The audio path against its floor, side by side: per iteration, one hop of audio (or one block,
// when blocks are longer) through processBlock, then the four bare transforms of that much audio
// through another juce::dsp::FFT of the same length and backend, each timed on its own. The
// ratio of the medians is what the audio path costs beyond its transforms.
#include "bench/BenchSupport.h"
#include "bench/PairedTimer.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
using namespace bw::bench;

void PathOverFloor (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int level = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const int n = bw::QualityEngine::fftSizeForLevel (level);
    const int hop = hopForLevel (level);
    // One unit of audio holds whole blocks and whole hops.
    const int unit = std::max (blockSize, hop);

    auto processor = makeProcessor (level, blockSize);
    SignalLoop signal (1);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    settle (*processor, signal, buffer, 1.0);
    // The input of a unit is copied in before the timing starts, as a host has it ready.
    std::vector<juce::AudioBuffer<float>> blocks ((size_t) (unit / blockSize), buffer);

    const juce::dsp::FFT fft (10 + level);
    std::vector<float> left ((size_t) (2 * n), 0.0f), right ((size_t) (2 * n), 0.0f);
    std::copy_n (signal.left(), n, left.data());
    std::copy_n (signal.right(), n, right.data());

    PairedTimer timer (1u << 20);
    for (auto _ : state)
    {
        for (auto& block : blocks)
            signal.fill (block);
        timer.timeFirst (
            [&]
            {
                for (auto& block : blocks)
                    processor->processBlock (block, midi);
                benchmark::DoNotOptimize (blocks.back().getReadPointer (0));
            });
        timer.timeSecond (
            [&]
            {
                for (int done = 0; done < unit; done += hop)
                    hopTransforms (fft, left, right);
                benchmark::DoNotOptimize (left.data());
                benchmark::DoNotOptimize (right.data());
            });
    }

    const double unitSeconds = unit / kSampleRate;
    state.counters["path_share"] = timer.medianFirst() / unitSeconds;
    state.counters["floor_share"] = timer.medianSecond() / unitSeconds;
    state.counters["ratio"] = timer.medianFirst() / timer.medianSecond();
}
} // namespace

BENCHMARK (PathOverFloor)->ArgNames ({ "level", "block" })->ArgsProduct ({ { 0, 1, 2 }, { 64, 256, 1024 } });
