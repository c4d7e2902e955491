// Hosts create, prepare and destroy plug-in instances on several threads at once. FFTW's planner
// is not thread-safe, so creating and destroying transform plans must be serialised; every
// instance must still end up with a working transform. (FFTW itself is not instrumented in a
// ThreadSanitizer build: a race inside its planner shows up as a crash or as a broken transform,
// which the output checks catch; the locking around it is what ThreadSanitizer watches.)
#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"
#include "engine/QualityEngine.h"
#include "engine/StftGainStage.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace bw::enginetest;

constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 6;
constexpr float kTolerance = 2.0e-5f;

// Starts every thread, lets them all begin at the same moment, and counts the rounds that failed.
int failedRoundsOnThreads (const std::function<bool (int thread, int round)>& round, int threadCount = kThreads)
{
    std::atomic<int> waiting{ threadCount };
    std::atomic<int> failures{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (
            [&, t]
            {
                waiting.fetch_sub (1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int r = 0; r < kRoundsPerThread; ++r)
                    if (! round (t, r))
                        failures.fetch_add (1);
            });
    for (auto& thread : threads)
        thread.join();
    return failures.load();
}

// With neutral gains the stage passes its input delayed by exactly one transform length: only a
// working transform engine does that.
bool passesInputDelayed (bw::SpectralGain& gain, bw::Analyzer& analyzer, bw::CarveEngine& carve, uint32_t seed)
{
    const int n = gain.fftSize;
    const auto input = noise (3 * n, seed);
    auto left = input, right = input;
    gain.process (left.data(), right.data(), 3 * n, true, analyzer, carve, 1.0f, false);
    for (int i = 0; i < 3 * n; ++i)
        if (std::abs (left[(size_t) i] - delayed (input, i, n)) > kTolerance)
            return false;
    return true;
}
} // namespace

TEST (ConcurrentPrepare, StagesCreatedPreparedAndDestroyedOnManyThreadsAtOnceAllTransformCorrectly)
{
    const int failures = failedRoundsOnThreads (
        [] (int thread, int round)
        {
            // Each round creates a stage, prepares it at one length and then at another (which
            // destroys the first plan and creates a second), runs audio and destroys it again.
            auto gain = std::make_unique<bw::SpectralGain>();
            const int firstOrder = 10 + (thread + round) % 3;
            const int secondOrder = 10 + (thread + round + 1) % 3;
            gain->prepare (kSampleRate, firstOrder);
            gain->prepare (kSampleRate, secondOrder);
            bw::Analyzer analyzer;
            bw::CarveEngine carve;
            analyzer.prepare (kSampleRate, gain->fftSize, gain->hop);
            carve.prepare (kSampleRate, gain->hop);
            return gain->fftSize == 1 << secondOrder &&
                   passesInputDelayed (*gain, analyzer, carve, (uint32_t) (100 * thread + round));
        });
    EXPECT_EQ (failures, 0);
}

TEST (ConcurrentPrepare, QualityEnginesCreatedOnManyThreadsAtOnceProcessEveryLevelCorrectly)
{
    const int failures = failedRoundsOnThreads (
        [] (int thread, int round)
        {
            // Construction prepares all three levels, so every engine creates three plans.
            auto engine = std::make_unique<bw::QualityEngine>();
            engine->prepare (round % 2 == 0 ? kSampleRate : 44100.0, thread % 3);
            bool allPass = true;
            for (int level = 0; level < bw::QualityEngine::kNumLevels; ++level)
                allPass = allPass &&
                          passesInputDelayed (engine->gains[level], engine->analyzers[level], engine->carves[level],
                                              (uint32_t) (1000 * thread + 10 * round + level));
            return allPass;
        });
    EXPECT_EQ (failures, 0);
}

// Stages of one length and sample rate share their tables and transform plans, and frames borrow
// work arrays from a few shared sets. More threads than there are sets process at once here, so
// some frames find every set taken and work on the stage's own arrays; all must come out right.
TEST (ConcurrentPrepare, StagesSharingTablesAndWorkArraysProcessCorrectlyOnMoreThreadsThanSets)
{
    bw::SpectralGain a, b, other;
    a.prepare (kSampleRate, 11);
    b.prepare (kSampleRate, 11);
    other.prepare (44100.0, 11);
    EXPECT_EQ (a.tables.get(), b.tables.get());
    EXPECT_NE (a.tables.get(), other.tables.get());

    const int threads = bw::FrameScratchPool::kSets + 4;
    std::vector<std::unique_ptr<bw::SpectralGain>> stages;
    std::vector<bw::Analyzer> analyzers ((size_t) threads);
    std::vector<bw::CarveEngine> carves ((size_t) threads);
    for (int t = 0; t < threads; ++t)
    {
        stages.push_back (std::make_unique<bw::SpectralGain>());
        stages.back()->prepare (kSampleRate, 10 + t % 3);
        analyzers[(size_t) t].prepare (kSampleRate, stages.back()->fftSize, stages.back()->hop);
        carves[(size_t) t].prepare (kSampleRate, stages.back()->hop);
    }
    const int failures = failedRoundsOnThreads (
        [&] (int thread, int round)
        {
            auto& stage = *stages[(size_t) thread];
            stage.reset();
            return passesInputDelayed (stage, analyzers[(size_t) thread], carves[(size_t) thread],
                                       (uint32_t) (7000 + 100 * thread + round));
        },
        threads);
    EXPECT_EQ (failures, 0);
}
