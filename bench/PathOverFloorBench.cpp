// The audio path against its floor, side by side: per iteration, one hop of audio (or one block,
// when blocks are longer) through processBlock, then the four bare transforms of that much audio
// through another bw::RealFft of the same length, each timed on its own. The ratio of the medians
// is what the audio path costs beyond its transforms.
#include "bench/BenchSupport.h"
#include "bench/PairedTimer.h"

namespace
{
using namespace bw::bench;

void PathOverFloor (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int level = (int) state.range (0);
    const int blockSize = (int) state.range (1);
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

    HopTransforms bareTransforms (bw::qualityLevel (level).fftOrder, signal.left(), signal.right());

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
        bareTransforms.run(); // the floor runs on warm arrays
        timer.timeSecond (
            [&]
            {
                for (int done = 0; done < unit; done += hop)
                    bareTransforms.run();
            });
    }

    const double unitSeconds = unit / kSampleRate;
    state.counters["path_share"] = timer.medianFirst() / unitSeconds;
    state.counters["floor_share"] = timer.medianSecond() / unitSeconds;
    state.counters["ratio"] = timer.medianFirst() / timer.medianSecond();
}
} // namespace

BENCHMARK (PathOverFloor)->ArgNames ({ "level", "block" })->ArgsProduct ({ { 0, 1, 2 }, { 32, 64, 256, 1024 } });
