// The scan of the bus that every processor makes once per block, alone and inside the callback
// of a processor that has 63 fresh peers.
#include "bench/BenchSupport.h"
#include "bench/BusPeers.h"
#include "bench/PairedTimer.h"

#include "bus/PeerScan.h"
#include "support/ManualClock.h"

namespace
{
using namespace bw::bench;

constexpr int kBlock = 128;

void PeerScan (benchmark::State& state)
{
    auto& bus = bw::SharedBus::get();
    const uint32_t now = juce::Time::getMillisecondCounter();
    // The first claimed slot plays the scanning instance; the others are its peers.
    const BusPeers peers (bus, 1 + (int) state.range (0), now);
    const int ownSlot = peers.slotAt (0);
    const float ownMode = (float) state.range (1);
    bw::PeerView view;
    for (auto _ : state)
    {
        bw::buildPeerView (bus, ownSlot, now, 5.0f, ownMode, 1.0f, 0.0f, view);
        benchmark::DoNotOptimize (&view);
    }
    state.counters["peers_seen"] = view.peerAll[0] > bw::kNothingDb ? 1 : 0;
}

// The processor with 63 fresh peers, and beside it, timed in alternation, the scan alone as its
// callback makes it (same bus, same slot, same settings): once per hop, in the block that runs
// the frame.
void ProcessBlockWithPeers (benchmark::State& state)
{
    const int level = (int) state.range (0);
    auto processor = makeProcessor (level, kBlock);
    auto& bus = bw::SharedBus::get();
    // A clock that stands still, so the peers stay fresh however long the benchmark runs.
    bw::support::ManualClock::nowMs = juce::Time::getMillisecondCounter();
    processor->setMillisecondClock (&bw::support::ManualClock::read);
    const BusPeers peers (bus, 63, bw::support::ManualClock::nowMs);

    SignalLoop signal (1);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    settle (*processor, signal, buffer, 1.0);

    const float priority = processor->apvts.getRawParameterValue ("priority")->load();
    const float mode = processor->apvts.getRawParameterValue ("mode")->load();
    const float amount = processor->apvts.getRawParameterValue ("amount")->load() * 0.01f;
    const float mirror = processor->apvts.getRawParameterValue ("mirror")->load() * 0.01f;
    // Blocks are timed a hop at a time, so that each timing holds one frame: the cost of a block
    // is the average over a hop, not that of the frameless blocks in between.
    const int blocksPerHop = std::max (1, hopForLevel (level) / kBlock);
    bw::PeerView view;
    PairedTimer timer (1u << 20);
    for (auto _ : state)
    {
        timer.timeFirst (
            [&]
            {
                for (int b = 0; b < blocksPerHop; ++b)
                {
                    signal.fill (buffer);
                    processor->processBlock (buffer, midi);
                }
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            });
        timer.timeSecond (
            [&]
            {
                bw::buildPeerView (bus, processor->getOwnSlot(), bw::support::ManualClock::nowMs, priority, mode,
                                   amount, mirror, view);
                benchmark::DoNotOptimize (&view);
            });
    }
    const double block = timer.medianFirst() / blocksPerHop;
    const double scan = timer.medianSecond() / blocksPerHop; // per block, averaged over the hop
    state.counters["block_us"] = block * 1.0e6;
    state.counters["scan_us"] = scan * 1.0e6;
    state.counters["scan_share"] = scan / block;
    state.counters["block_rt_share"] = block / (kBlock / kSampleRate);
    state.counters["peers_seen"] = processor->getDisplayFrame().peerDb[16] > bw::kNothingDb ? 1 : 0;
}
} // namespace

BENCHMARK (PeerScan)->ArgNames ({ "peers", "mode" })->ArgsProduct ({ { 0, 63 }, { 0, 1 } });
BENCHMARK (ProcessBlockWithPeers)->ArgNames ({ "level" })->DenseRange (0, 2);
