// A full bus: 64 processors in one process, all fresh peers of each other, each running its
// blocks of 128 in turn as a host's audio thread would. Tracks differ in spectrum and level, and
// in automatic mode every quieter track carves where a louder one sits, so gains move every frame.
// Timed a hop at a time (every track then runs exactly one frame), in alternation with the bare
// transforms that 64 tracks need for a hop, so the share of a core comes with its floor.
#include "bench/BenchSupport.h"
#include "bench/PairedTimer.h"

namespace
{
using namespace bw::bench;

constexpr int kInstances = 64;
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
    const int level = (int) state.range (0);
    const int hop = hopForLevel (level);
    const int blocksPerHop = std::max (1, hop / kBlock);
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < kInstances; ++i)
        tracks.push_back (std::make_unique<Track> (level, i, blocksPerHop));

    juce::MidiBuffer midi;
    // The host's part, copying the input in, happens before the timing starts.
    const auto fillInputs = [&]
    {
        for (auto& t : tracks)
            for (auto& block : t->blocks)
                t->signal.fill (block);
    };
    const auto runHop = [&]
    {
        for (int b = 0; b < blocksPerHop; ++b)
            for (auto& t : tracks)
                t->processor->processBlock (t->blocks[(size_t) b], midi);
    };
    for (int h = 0; h < (int) (0.5 * kSampleRate / hop); ++h)
    {
        fillInputs();
        runHop();
    }

    int peersSeen = 0;
    for (const auto& t : tracks)
        peersSeen += t->processor->displayPeerDb[16].load() > bw::kNothingDb ? 1 : 0;
    if (peersSeen < kInstances)
        state.SkipWithError ("the instances do not all see each other on the bus");

    HopTransforms bareTransforms (10 + level, tracks.front()->signal.left(), tracks.front()->signal.right());

    PairedTimer timer (1u << 16);
    for (auto _ : state)
    {
        fillInputs();
        timer.timeFirst (runHop);
        timer.timeSecond (
            [&]
            {
                for (int t = 0; t < kInstances; ++t)
                    bareTransforms.run();
            });
    }

    // All 64 tracks play at once: a hop of audio time for all of them together.
    const double hopSeconds = hop / kSampleRate;
    state.counters["rt_share"] = timer.medianFirst() / hopSeconds;
    state.counters["floor_share"] = timer.medianSecond() / hopSeconds;
    state.counters["ratio"] = timer.medianFirst() / timer.medianSecond();
    int carving = 0;
    for (const auto& t : tracks)
        carving += t->processor->displayCutDb[16].load() > 0.1f ? 1 : 0;
    state.counters["carving_tracks"] = carving;
}
} // namespace

BENCHMARK (ManyInstances)->ArgNames ({ "level" })->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
