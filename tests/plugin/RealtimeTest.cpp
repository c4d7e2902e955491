// The audio callback must never touch the heap: a host calls it on a real-time thread.
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorDriver.h"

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

size_t allocationsWhileProcessing (BandwardenAudioProcessor& processor, const Path& path, int blocks)
{
    juce::AudioBuffer<float> buffer (path.channels, path.blockSize);
    juce::MidiBuffer midi;
    bw::test::Sine sine { 220.0, 0.3f };
    size_t total = 0;
    for (int b = 0; b < blocks; ++b)
    {
        path.configure (processor, b); // parameter changes come from the host, outside the callback
        if (path.blockSize > 0)
            sine.fill (buffer);
        const bw::test::AllocationScope scope;
        processor.processBlock (buffer, midi);
        total += scope.count();
    }
    return total;
}
} // namespace

TEST (Realtime, CountingSeesAllocations)
{
    const bw::test::AllocationScope scope;
    auto p = std::make_unique<std::vector<float>> (100);
    EXPECT_GE (scope.count(), 1u);
}

TEST (Realtime, AudioCallbackNeverAllocatesOnAnyPath)
{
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
        bw::test::Sine peerSine { 220.0, 0.5f };
        juce::MidiBuffer midi;
        for (auto* p : { &peerA, &peerB, &master })
        {
            peerSine.fill (peerBuffer);
            p->processBlock (peerBuffer, midi);
        }

        EXPECT_EQ (allocationsWhileProcessing (processor, path, 24), 0u);
    }
}

TEST (Realtime, InstanceWithoutSlotNeverAllocates)
{
    auto& bus = bw::SharedBus::get();
    std::vector<int> taken;
    for (int slot; (slot = bus.claimSlot (juce::Time::getMillisecondCounter())) >= 0;)
        taken.push_back (slot);

    BandwardenAudioProcessor processor;
    ASSERT_EQ (processor.ownSlot, -1);
    processor.prepareToPlay (44100.0, 512);
    setParam (processor, "mirror", 50.0f);
    EXPECT_EQ (allocationsWhileProcessing (processor, kPaths[0], 16), 0u);
    EXPECT_EQ (allocationsWhileProcessing (processor, kPaths[4], 16), 0u);

    for (int slot : taken)
        bus.releaseSlot (slot);
}
