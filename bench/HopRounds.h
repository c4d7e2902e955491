#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bw::bench
{
// What one track of a many-track benchmark does: fill its input for a hop (the host's part,
// untimed), and process block b of that hop.
struct HopTrackWork
{
    std::function<void (int track)> fillInputs;
    std::function<void (int track, int block)> processBlock;
};

// Times the hop of many tracks on one thread or spread over several, in lock step as a host's
// audio workers run them (every block a round that all threads finish before the next begins;
// thread t always runs the same contiguous share of the tracks). Each hop is timed in
// alternation with the floor of as many tracks (FloorTransforms.h) laid out over the same threads
// and rounds, warmed up untimed right before, so every figure comes with its floor from the same
// moment. Half a second of audio (and at least 300 ms) runs first, untimed; settled then gets its
// say (an error text skips the benchmark). Sets the counters rt_share, floor_share, ratio, hop_us_per_instance and
// floor_us_per_instance.
void timeHopsOverFloor (benchmark::State& state, int level, int tracks, int threads, int blockSize,
                        const float* floorLeft, const float* floorRight, const HopTrackWork& work,
                        const std::function<std::string()>& settled = {});
} // namespace bw::bench
