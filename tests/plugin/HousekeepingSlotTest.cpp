// An instance that found the bus full keeps trying from its housekeeping timer, once a second.
#include "tests/plugin/HousekeepingTestSupport.h"

#include "bus/SharedBus.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using namespace bw::test;

namespace
{
// A prepared processor created while the bus is full, its housekeeping on the simulated clock
// from startMs, with its construction counted as the last claim attempt.
std::unique_ptr<BandwardenAudioProcessor> homelessProcessor (juce::uint32 startMs)
{
    auto processor = std::make_unique<BandwardenAudioProcessor>();
    useSimulatedClock (*processor, startMs);
    processor->prepareToPlay (48000.0, 256);
    return processor;
}

void runBlock (BandwardenAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

std::string publishedName (int slot)
{
    bw::SlotSnapshot copy;
    return bw::SharedBus::get().readSlot (slot, copy) ? std::string (copy.name) : "<torn>";
}
} // namespace

TEST (HousekeepingSlot, InstanceWithoutSlotTakesOneThatFreesUpAtItsNextSecond)
{
    PeerSlots peers;
    const auto start = juce::Time::getMillisecondCounter();
    peers.fill (start);
    auto processor = homelessProcessor (start);
    ASSERT_EQ (processor->getOwnSlot(), -1);
    LogWatch log;

    peers.release (9);
    tickUntil (*processor, start + 950);
    EXPECT_EQ (processor->getOwnSlot(), -1) << "one attempt a second at most";
    tickUntil (*processor, start + 1000);
    ASSERT_EQ (processor->getOwnSlot(), 9);
    EXPECT_EQ (processor->getOwnName(), "Track 9");
    EXPECT_EQ (log.messagesStartingWith ("CLAIM"), juce::StringArray ("CLAIM slot=9 name='Track 9'"));

    // The next block reads peers and publishes into the slot.
    ManualClock::nowMs = start + 1010;
    runBlock (*processor);
    EXPECT_EQ (publishedName (9), "Track 9");
    EXPECT_EQ (bw::SharedBus::get().heartbeat (9), (int64_t) (start + 1010));

    // The slot is the instance's own from now on: its empty host name, its status line, its stop.
    reportName (*processor, "Group/");
    EXPECT_EQ (processor->getOwnName(), "Track 9");
    tickUntil (*processor, start + 10010);
    EXPECT_EQ (log.messagesStartingWith ("CLAIM").size(), 1);
    EXPECT_EQ (log.messagesStartingWith ("TICK"), juce::StringArray (tickLine (9, "T", 0, "", "Standard")));
    processor.reset();
    EXPECT_FALSE (bw::SharedBus::get().isInUse (9));
    EXPECT_EQ (log.messagesStartingWith ("STOP"), juce::StringArray ("STOP slot=9"));
}

TEST (HousekeepingSlot, AfterAHostCrashADeadSlotIsTakenOverOnceTenSecondsOld)
{
    // A session reopened right after a crash: the crashed instances still own every slot, and
    // their heartbeats stop at start.
    PeerSlots crashed;
    const auto start = juce::Time::getMillisecondCounter();
    crashed.fill (start);
    auto processor = homelessProcessor (start);
    ASSERT_EQ (processor->getOwnSlot(), -1);

    tickUntil (*processor, start + 10950);
    EXPECT_EQ (processor->getOwnSlot(), -1) << "no heartbeat was more than 10 s old at an attempt";
    tickUntil (*processor, start + 11000);
    EXPECT_EQ (processor->getOwnSlot(), 0);
    EXPECT_EQ (processor->getOwnName(), "Track 0");
}

TEST (HousekeepingSlot, LateSlotRenamesOnlyTheSlotDefault)
{
    const struct
    {
        std::vector<const char*> reported;
        const char* name;
    } cases[] = {
        { {}, "Track 9" },
        { { "" }, "Track 9" },
        { { "Pad" }, "Pad" },
        { { "Pad", "Layer/" }, "Pad" }, // without a slot an empty name changes nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PeerSlots peers;
        const auto start = juce::Time::getMillisecondCounter();
        peers.fill (start);
        auto processor = homelessProcessor (start);
        for (const char* name : c.reported)
            reportName (*processor, name);

        peers.release (9);
        tickUntil (*processor, start + 1000);
        ASSERT_EQ (processor->getOwnSlot(), 9);
        EXPECT_EQ (processor->getOwnName(), c.name);
        runBlock (*processor);
        EXPECT_EQ (publishedName (9), c.name);
    }
}

TEST (HousekeepingSlot, LateSlotReachesTheRunningAudioThread)
{
    PeerSlots peers;
    peers.fill (juce::Time::getMillisecondCounter());
    BandwardenAudioProcessor processor;
    ASSERT_EQ (processor.getOwnSlot(), -1);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{ false };
    std::thread audio (
        [&]
        {
            while (! stop.load())
                runBlock (processor);
        });

    peers.release (9);
    const auto now = juce::Time::getMillisecondCounter();
    processor.restartHousekeepingAt (now - BandwardenAudioProcessor::kSlotRetryMs);
    processor.runHousekeeping (now);
    EXPECT_EQ (processor.getOwnSlot(), 9);

    bool published = false;
    for (int i = 0; i < 5000 && ! published; ++i)
    {
        published = publishedName (9) == "Track 9";
        if (! published)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop.store (true);
    audio.join();
    EXPECT_TRUE (published);
}
