// The block that carries a quality change (priming of the new level plus the cross-fade from the
// old one) against its own transforms and against the steady blocks around it. By design a switch
// block transforms four priming frames of the new level on top of the frames that fall into it
// (of the new level, and of the old one within the cross-fade); "own transforms" is what those
// cost as bare transforms, timed in the same run. Each cycle switches from level a to level b,
// runs steady blocks at b, switches back and runs steady blocks at a; every block is timed on its
// own, and per position in the cycle the median over all cycles is taken, so a block that the
// machine happened to interrupt does not count.
#include "bench/BenchSupport.h"
#include "bench/PairedTimer.h"

#include <algorithm>
#include <chrono>

namespace
{
using namespace bw::bench;

constexpr int kCycles = 64;

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Profile
{
    double switchBlock;  // median time of the block that carries the switch
    double steadyMedian; // median steady block
    double steadyWorst;  // the worst steady position (a block that carries frames)
    double steadyMean;   // mean steady block: the amortised cost
};

// times[c][p]: cycle c, position p; position 0 is the switch block.
Profile profileOf (const std::vector<std::vector<double>>& times)
{
    const size_t positions = times.front().size();
    std::vector<double> perPosition (positions);
    for (size_t p = 0; p < positions; ++p)
    {
        std::vector<double> column;
        for (const auto& cycle : times)
            column.push_back (cycle[p]);
        perPosition[p] = median (column);
    }
    const std::vector<double> steady (perPosition.begin() + 1, perPosition.end());
    double sum = 0.0;
    for (double t : steady)
        sum += t;
    return { perPosition[0], median (steady), *std::max_element (steady.begin(), steady.end()),
             sum / (double) steady.size() };
}

void LevelSwitch (benchmark::State& state)
{
    const int levelA = (int) state.range (0);
    const int levelB = (int) state.range (1);
    const int blockSize = (int) state.range (2);
    auto processor = makeProcessor (levelA, blockSize);
    SignalLoop signal (5);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    settle (*processor, signal, buffer, 1.0);

    // Long enough for several frames of the slower level and for the phase of every hop.
    const int steadyBlocks = std::max (8, 8 * hopForLevel (2) / blockSize);
    using Clock = std::chrono::steady_clock;
    // Frames per level in the block about to run, when it carries a switch from old to the new
    // level: the new level starts primed with its hop counter at 0, the old one runs on the
    // cross-fade samples from where it was.
    const auto transformsOfSwitchBlock = [&] (int oldLevel, int newLevel)
    {
        const auto& engine = processor->engine;
        const int fade = std::min (blockSize, bw::QualityEngine::kMaxCrossfade);
        const int oldFrames = (engine.gains[oldLevel].hopCounter + fade) / hopForLevel (oldLevel);
        const int newFrames = blockSize / hopForLevel (newLevel);
        return std::pair<int, int> (oldFrames, newFrames + 4);
    };
    std::vector<std::unique_ptr<HopTransforms>> floors;
    for (int l = 0; l < 3; ++l)
        floors.push_back (
            std::make_unique<HopTransforms> (bw::qualityLevel (l).fftOrder, signal.left(), signal.right()));
    std::vector<std::vector<double>> floorTimes (3);
    const auto timeFloors = [&]
    {
        for (int l : { levelA, levelB })
        {
            floors[(size_t) l]->run(); // the floor runs on warm arrays
            for (int r = 0; r < 4; ++r)
            {
                const auto start = Clock::now();
                floors[(size_t) l]->run();
                floorTimes[(size_t) l].push_back (std::chrono::duration<double> (Clock::now() - start).count());
            }
        }
    };

    const auto timedBlock = [&]
    {
        signal.fill (buffer);
        const auto start = Clock::now();
        processor->processBlock (buffer, midi);
        const auto end = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double> (end - start).count();
    };
    const auto runPhase = [&] (int level, std::vector<double>& times, std::pair<int, int>& frames)
    {
        frames = transformsOfSwitchBlock (processor->engine.currentLevel, level);
        setParam (*processor, "quality", (float) level);
        times.resize ((size_t) steadyBlocks + 1);
        for (auto& t : times)
            t = timedBlock();
    };

    std::vector<std::vector<double>> toB (kCycles), toA (kCycles);
    std::vector<std::pair<int, int>> framesToB (kCycles), framesToA (kCycles);
    for (auto _ : state)
    {
        for (int c = 0; c < kCycles; ++c)
        {
            runPhase (levelB, toB[(size_t) c], framesToB[(size_t) c]);
            timeFloors();
            runPhase (levelA, toA[(size_t) c], framesToA[(size_t) c]);
            timeFloors();
        }
    }
    const double floorA = median (floorTimes[(size_t) levelA]);
    const double floorB = median (floorTimes[(size_t) levelB]);
    // Per cycle, as the old level's frames in the cross-fade depend on where its hop stood.
    const auto overOwnTransforms = [] (const std::vector<std::vector<double>>& times,
                                       const std::vector<std::pair<int, int>>& frames, double oldFloor, double newFloor,
                                       double& transformsSeconds)
    {
        std::vector<double> ratios, own;
        for (size_t c = 0; c < times.size(); ++c)
        {
            const double t = frames[c].first * oldFloor + frames[c].second * newFloor;
            own.push_back (t);
            ratios.push_back (times[c][0] / t);
        }
        transformsSeconds = median (own);
        return median (ratios);
    };

    const auto setCounters = [&state] (const char* prefix, const Profile& p, double vsOwn, double ownSeconds)
    {
        const std::string s (prefix);
        state.counters[s + "vs_own_transforms"] = vsOwn;
        state.counters[s + "own_transforms_us"] = ownSeconds * 1.0e6;
        state.counters[s + "switch_us"] = p.switchBlock * 1.0e6;
        state.counters[s + "steady_median_us"] = p.steadyMedian * 1.0e6;
        state.counters[s + "vs_median"] = p.switchBlock / p.steadyMedian;
        state.counters[s + "vs_worst"] = p.switchBlock / p.steadyWorst;
        state.counters[s + "vs_mean"] = p.switchBlock / p.steadyMean;
    };
    double ownUp = 0.0, ownDown = 0.0;
    const double vsOwnUp = overOwnTransforms (toB, framesToB, floorA, floorB, ownUp);
    const double vsOwnDown = overOwnTransforms (toA, framesToA, floorB, floorA, ownDown);
    setCounters ("up_", profileOf (toB), vsOwnUp, ownUp);
    setCounters ("down_", profileOf (toA), vsOwnDown, ownDown);
}
} // namespace

// Pairs of levels in both directions: "up_" figures are for a -> b, "down_" for b -> a.
BENCHMARK (LevelSwitch)
    ->ArgNames ({ "a", "b", "block" })
    ->ArgsProduct ({ { 0 }, { 1, 2 }, { 128, 1024 } })
    ->Args ({ 1, 2, 128 })
    ->Args ({ 1, 2, 1024 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
