#include "bench/HopRounds.h"

#include "bench/BenchSupport.h"
#include "bench/LockStepCrew.h"
#include "bench/PairedTimer.h"

#include <chrono>

namespace bw::bench
{
void timeHopsOverFloor (benchmark::State& state, int level, int tracks, int threads, int blockSize,
                        const float* floorLeft, const float* floorRight, const HopTrackWork& work,
                        const std::function<std::string()>& settled)
{
    threads = std::min (threads, tracks);
    const int hop = hopForLevel (level);
    const int blocksPerHop = std::max (1, hop / blockSize);
    std::vector<int> first ((size_t) threads + 1);
    for (int t = 0; t <= threads; ++t)
        first[(size_t) t] = t * tracks / threads;

    LockStepCrew crew (threads);
    std::vector<std::unique_ptr<HopTransforms>> floors ((size_t) threads);
    crew.run (
        [&] (int t)
        {
            // Each thread's floor on arrays of its own, allocated on that thread.
            floors[(size_t) t] =
                std::make_unique<HopTransforms> (bw::qualityLevel (level).fftOrder, floorLeft, floorRight);
        });

    int block = 0;
    const std::function<void (int)> runBlock = [&] (int t)
    {
        const juce::ScopedNoDenormals threadNoDenormals;
        for (int i = first[(size_t) t]; i < first[(size_t) t + 1]; ++i)
            work.processBlock (i, block);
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
    const std::function<void (int)> warmFloor = [&] (int t) { floors[(size_t) t]->run(); };

    const auto fillInputs = [&]
    {
        for (int i = 0; i < tracks; ++i)
            work.fillInputs (i);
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
    // Half a second of audio, and no less than 300 ms on the clock: a plug-in binary that was just
    // loaded takes up its measured transform plans from its planner's thread (with the wisdom the
    // first instance left, a few milliseconds), and the timing is of the steady state.
    const auto settleUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    for (int h = 0; h < (int) (0.5 * kSampleRate / hop) || std::chrono::steady_clock::now() < settleUntil; ++h)
    {
        fillInputs();
        runHop();
    }
    if (settled)
        if (const auto error = settled(); ! error.empty())
        {
            state.SkipWithError (error.c_str());
            return;
        }

    PairedTimer timer (1u << 16);
    for (auto _ : state)
    {
        fillInputs();
        timer.timeFirst (runHop);
        crew.run (warmFloor);
        timer.timeSecond (runFloor);
    }

    // All tracks play at once: a hop of audio time for all of them together.
    const double hopSeconds = hop / kSampleRate;
    state.counters["rt_share"] = timer.medianFirst() / hopSeconds;
    state.counters["floor_share"] = timer.medianSecond() / hopSeconds;
    state.counters["ratio"] = timer.medianFirst() / timer.medianSecond();
    state.counters["hop_us_per_instance"] = timer.medianFirst() * 1.0e6 / tracks;
    state.counters["floor_us_per_instance"] = timer.medianSecond() * 1.0e6 / tracks;
}
} // namespace bw::bench
