// How the cost of an instance grows with the number of instances: 1 to 64 processors in one
// process, all fresh peers of each other on one bus, each running blocks of 128 as a host's audio
// thread would, on one thread or spread over four (as a host with parallel processing runs them,
// every block a round that all threads finish before the next one starts). Tracks differ in
// spectrum and level, and in automatic mode every quieter track carves where a louder one sits,
// so gains move every frame. Timed a hop at a time (every track then runs exactly one frame), in
// alternation with the bare transforms those tracks need for a hop, laid out over the same threads
// and rounds, so every figure comes with its floor.
#include "bench/BenchSupport.h"
#include "bench/PairedTimer.h"

#include <atomic>
#include <functional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void relax() noexcept
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// A host's worker threads in lock step: run (work) has every thread, the calling one as thread 0,
// call work (thread index) once and returns when all have. The helpers spin between rounds, as
// a host's audio workers do while a block is due, so a round costs no wake-up.
class LockStepCrew
{
public:
    explicit LockStepCrew (int threadCount) : count (threadCount)
    {
        for (int t = 1; t < count; ++t)
            helpers.emplace_back ([this, t] { helperLoop (t); });
    }

    ~LockStepCrew()
    {
        stopping.store (true, std::memory_order_release);
        round.fetch_add (1, std::memory_order_acq_rel);
        for (auto& h : helpers)
            h.join();
    }

    int size() const noexcept { return count; }

    void run (const std::function<void (int)>& work)
    {
        current = &work;
        finished.store (0, std::memory_order_relaxed);
        round.fetch_add (1, std::memory_order_acq_rel);
        work (0);
        while (finished.load (std::memory_order_acquire) < count - 1)
            relax();
    }

private:
    void helperLoop (int index)
    {
        uint64_t seen = 0;
        for (;;)
        {
            uint64_t now;
            while ((now = round.load (std::memory_order_acquire)) == seen)
                relax();
            seen = now;
            if (stopping.load (std::memory_order_acquire))
                return;
            (*current) (index);
            finished.fetch_add (1, std::memory_order_acq_rel);
        }
    }

    const int count;
    std::vector<std::thread> helpers;
    std::atomic<uint64_t> round{ 0 };
    std::atomic<int> finished{ 0 };
    std::atomic<bool> stopping{ false };
    const std::function<void (int)>* current = nullptr;
};

void ManyInstances (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int level = (int) state.range (0);
    const int instances = (int) state.range (1);
    const int threads = std::min ((int) state.range (2), instances);
    const int hop = hopForLevel (level);
    const int blocksPerHop = std::max (1, hop / kBlock);
    std::vector<std::unique_ptr<Track>> tracks;
    for (int i = 0; i < instances; ++i)
        tracks.push_back (std::make_unique<Track> (level, i, blocksPerHop));

    // Thread t runs tracks [first[t], first[t + 1]): contiguous shares, each track always on the
    // same thread.
    std::vector<int> first ((size_t) threads + 1);
    for (int t = 0; t <= threads; ++t)
        first[(size_t) t] = t * instances / threads;

    LockStepCrew crew (threads);
    std::vector<std::unique_ptr<HopTransforms>> floors ((size_t) threads);
    crew.run (
        [&] (int t)
        {
            // Each thread's floor on arrays of its own, allocated on that thread.
            floors[(size_t) t] = std::make_unique<HopTransforms> (
                bw::qualityLevel (level).fftOrder, tracks.front()->signal.left(), tracks.front()->signal.right());
        });

    int block = 0;
    const std::function<void (int)> runBlock = [&] (int t)
    {
        const juce::ScopedNoDenormals threadNoDenormals;
        juce::MidiBuffer midi;
        for (int i = first[(size_t) t]; i < first[(size_t) t + 1]; ++i)
            tracks[(size_t) i]->processor->processBlock (tracks[(size_t) i]->blocks[(size_t) block], midi);
    };
    int floorRound = 0;
    const std::function<void (int)> runFloorRound = [&] (int t)
    {
        // The transforms of a hop fall into one of its rounds; the others only synchronise, so the
        // floor has as many rounds as the hop of audio.
        if (floorRound != 0)
            return;
        for (int i = first[(size_t) t]; i < first[(size_t) t + 1]; ++i)
            floors[(size_t) t]->run();
    };

    // The host's part, copying the input in, happens before the timing starts.
    const auto fillInputs = [&]
    {
        for (auto& tr : tracks)
            for (auto& b : tr->blocks)
                tr->signal.fill (b);
    };
    const auto runHop = [&]
    {
        for (block = 0; block < blocksPerHop; ++block)
            crew.run (runBlock);
    };
    const auto runFloor = [&]
    {
        for (floorRound = 0; floorRound < blocksPerHop; ++floorRound)
            crew.run (runFloorRound);
    };
    for (int h = 0; h < (int) (0.5 * kSampleRate / hop); ++h)
    {
        fillInputs();
        runHop();
    }

    if (instances > 1)
    {
        int peersSeen = 0;
        for (const auto& tr : tracks)
            peersSeen += tr->processor->getDisplayFrame().peerDb[16] > bw::kNothingDb ? 1 : 0;
        if (peersSeen < instances)
            state.SkipWithError ("the instances do not all see each other on the bus");
    }

    PairedTimer timer (1u << 16);
    for (auto _ : state)
    {
        fillInputs();
        timer.timeFirst (runHop);
        timer.timeSecond (runFloor);
    }

    // All tracks play at once: a hop of audio time for all of them together.
    const double hopSeconds = hop / kSampleRate;
    state.counters["rt_share"] = timer.medianFirst() / hopSeconds;
    state.counters["floor_share"] = timer.medianSecond() / hopSeconds;
    state.counters["ratio"] = timer.medianFirst() / timer.medianSecond();
    state.counters["hop_us_per_instance"] = timer.medianFirst() * 1.0e6 / instances;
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
