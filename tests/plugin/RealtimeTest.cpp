// The audio callback runs on the host's real-time thread: it must never allocate, lock or make a
// blocking system call, on any path.
#include "support/PeerSlots.h"
#include "tests/support/ProcessorDriver.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using bw::test::setParam;

struct Path
{
    const char* name;
    int channels;
    int blockSize;
    void (*configure) (BandwardenAudioProcessor&, int block);
};

void steady (BandwardenAudioProcessor&, int) {}

void levelSwitches (BandwardenAudioProcessor& p, int block)
{
    setParam (p, "quality", (float) (block % 3));
}

void deltaAndMixRamp (BandwardenAudioProcessor& p, int block)
{
    setParam (p, "deltaListen", (float) (block % 2));
    setParam (p, "mix", block % 3 == 0 ? 0.0f : 100.0f);
    setParam (p, "mirror", 100.0f);
}

void priorityMaster (BandwardenAudioProcessor& p, int block)
{
    setParam (p, "mode", 1.0f);
    setParam (p, "role", (float) ((block / 4) % 2));
}

// Every path through the callback: steady stereo, mono, empty blocks, level switches in
// both directions (priming and cross-fade), delta listening with mix ramps, priority mode
// and the master role, blocks longer and shorter than a hop.
const Path kPaths[] = {
    { "steady stereo, blocks of 512", 2, 512, steady },
    { "steady stereo, blocks of 37", 2, 37, steady },
    { "mono buffer", 1, 256, steady },
    { "empty buffer", 2, 0, steady },
    { "level switches every block", 2, 300, levelSwitches },
    { "level switches with blocks of 4096", 2, 4096, levelSwitches },
    { "delta listening and mix ramps", 2, 128, deltaAndMixRamp },
    { "priority mode and master role", 2, 256, priorityMaster },
};

struct Violations
{
    size_t allocations = 0, locks = 0, systemCalls = 0;
};

Violations watchWhileProcessing (BandwardenAudioProcessor& processor, const Path& path, int blocks)
{
    juce::AudioBuffer<float> buffer (path.channels, path.blockSize);
    juce::MidiBuffer midi;
    bw::test::Sine sine{ 220.0, 0.3f };
    Violations total;
    for (int b = 0; b < blocks; ++b)
    {
        path.configure (processor, b); // parameter changes come from the host, outside the callback
        if (path.blockSize > 0)
            sine.fill (buffer);
        const bw::test::RealtimeScope scope;
        processor.processBlock (buffer, midi);
        total.allocations += scope.allocations();
        total.locks += scope.locks();
        total.systemCalls += scope.systemCalls();
    }
    return total;
}

void expectRealtimeSafe (const Violations& v)
{
    EXPECT_EQ (v.allocations, 0u) << "heap allocations in the audio callback";
    EXPECT_EQ (v.locks, 0u) << "lock operations in the audio callback";
    EXPECT_EQ (v.systemCalls, 0u) << "blocking or I/O system calls in the audio callback";
}
} // namespace

TEST (Realtime, WatchSeesAllocationsLocksAndSystemCalls)
{
    if (! bw::test::watchesHeap() || ! bw::test::watchesLibc())
        GTEST_SKIP() << "the watch is off under sanitizers";
    const bw::test::RealtimeScope scope;
    auto p = std::make_unique<std::vector<float>> (100);
    EXPECT_GE (scope.allocations(), 1u);
    {
        const juce::CriticalSection section;
        const juce::ScopedLock lock (section);
    }
    EXPECT_GE (scope.locks(), 1u);
    juce::Thread::sleep (1);
    EXPECT_GE (scope.systemCalls(), 1u);
}

TEST (Realtime, AudioCallbackNeverAllocatesOnAnyPath)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    // Peers on the bus, so the peer scan and the carve engine have work to do.
    BandwardenAudioProcessor peerA, peerB, master;
    setParam (peerB, "mode", 1.0f);
    setParam (peerB, "priority", 10.0f);
    setParam (master, "role", 1.0f);
    for (auto* p : { &peerA, &peerB, &master })
        p->prepareToPlay (48000.0, 512);

    for (const auto& path : kPaths)
    {
        SCOPED_TRACE (path.name);
        BandwardenAudioProcessor processor;
        processor.prepareToPlay (48000.0, juce::jmax (path.blockSize, 1));

        juce::AudioBuffer<float> peerBuffer (2, 256);
        bw::test::Sine peerSine{ 220.0, 0.5f };
        juce::MidiBuffer midi;
        for (auto* p : { &peerA, &peerB, &master })
        {
            peerSine.fill (peerBuffer);
            p->processBlock (peerBuffer, midi);
        }

        expectRealtimeSafe (watchWhileProcessing (processor, path, 24));
    }
}

TEST (Realtime, InstanceWithoutSlotNeverAllocates)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    bw::support::PeerSlots taken; // every slot, so that the processor gets none
    taken.fill (juce::Time::getMillisecondCounter());

    BandwardenAudioProcessor processor;
    ASSERT_EQ (processor.getOwnSlot(), -1);
    processor.prepareToPlay (44100.0, 512);
    setParam (processor, "mirror", 50.0f);
    expectRealtimeSafe (watchWhileProcessing (processor, kPaths[0], 16));
    expectRealtimeSafe (watchWhileProcessing (processor, kPaths[4], 16));
}
