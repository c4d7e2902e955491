// How the cost of an instance grows with the number of instances: 1 to 64 processors in one
// process, all fresh peers of each other on one bus, each running blocks of 128 as a host's audio
// thread would, on one thread or spread over four (as a host with parallel processing runs them,
// every block a round that all threads finish before the next one starts). Tracks differ in
// spectrum and level, and in automatic mode every quieter track carves where a louder one sits,
// so gains move every frame. Timed a hop at a time (every track then runs exactly one frame), in
// alternation with the floor of as many tracks (HopRounds.h).
#include "bench/BenchSupport.h"
#include "bench/HopRounds.h"

namespace
{
using namespace bw::bench;

constexpr int kBlock = 128;

struct Track
{
    std::unique_ptr<BandwardenAudioProcessor> processor;
    SignalLoop signal;
    std::vector<juce::AudioBuffer<float>> blocks;

    Track (int level, int index, int blocksPerHop) :
        processor (makeProcessor (level, kBlock)),
        // Levels spread over 24 dB, in an order unrelated to the spectra.
        signal ((uint32_t) (100 + index), std::pow (10.0f, -1.5f * (float) ((index * 7) % 16) / 20.0f)),
        blocks ((size_t) blocksPerHop, juce::AudioBuffer<float> (2, kBlock))
    {
    }
};

void ManyInstances (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int level = (int) state.range (0);
    const int instances = (int) state.range (1);
    const int threads = (int) state.range (2);
    const int blocksPerHop = std::max (1, hopForLevel (level) / kBlock);
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < instances; ++i)
        tracks.push_back (std::make_unique<Track> (level, i, blocksPerHop));

    const HopTrackWork work{ [&] (int i)
                             {
                                 for (auto& b : tracks[(size_t) i]->blocks)
                                     tracks[(size_t) i]->signal.fill (b);
                             },
                             [&] (int i, int block)
                             {
                                 juce::MidiBuffer midi;
                                 tracks[(size_t) i]->processor->processBlock (
                                     tracks[(size_t) i]->blocks[(size_t) block], midi);
                             } };
    const auto allSeeEachOther = [&]() -> std::string
    {
        int peersSeen = 0;
        for (const auto& tr : tracks)
            peersSeen += tr->processor->getDisplayFrame().peerDb[16] > bw::kNothingDb ? 1 : 0;
        return instances > 1 && peersSeen < instances ? "the instances do not all see each other on the bus" : "";
    };
    timeHopsOverFloor (state, level, instances, threads, kBlock, tracks.front()->signal.left(),
                       tracks.front()->signal.right(), work, allSeeEachOther);

    int carving = 0;
    for (const auto& tr : tracks)
        carving += tr->processor->getDisplayFrame().cutDb[16] > 0.1f ? 1 : 0;
    state.counters["carving_tracks"] = carving;
}

void scalingArguments (benchmark::internal::Benchmark* b)
{
    for (int level = 0; level < 3; ++level)
    {
        for (int instances : { 1, 8, 16, 32, 64 })
            b->Args ({ level, instances, 1 });
        for (int instances : { 8, 16, 32, 64 })
            b->Args ({ level, instances, 4 });
    }
}
} // namespace

BENCHMARK (ManyInstances)
    ->ArgNames ({ "level", "instances", "threads" })
    ->Apply (scalingArguments)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
