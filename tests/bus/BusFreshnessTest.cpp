#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using bw::SharedBus;
using bw::test::ChildDriver;

ChildDriver::Environment onBus (const std::string& name)
{
    return { { "KLVN_BW_BUS", name } };
}

TEST (BusFreshness, HeartbeatAgeIsTheWrapSafeDifference)
{
    const struct
    {
        uint32_t nowMs;
        uint32_t heartbeatMs;
        int32_t age;
        bool fresh;
    } cases[] = {
        { 1000, 0, 1000, true },
        { 1001, 0, 1001, false },
        { 5, 0xFFFFFFF0u, 21, true },
        { 999, 0xFFFFFFFFu, 1000, true },
        { 1000, 0xFFFFFFFFu, 1001, false },
        { 0, 0xFFFFFFFFu, 1, true },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 0, true },
        { 0xFFFFFFFFu, 0xFFFFFC17u, 1000, true },
        { 0xFFFFFFFFu, 0xFFFFFC16u, 1001, false },
        // Published after the reader took its time: slightly ahead, still fresh.
        { 0xFFFFFFF0u, 5, -21, true },
        { 100, 150, -50, true },
        { 100, 1100, -1000, true },
        { 100, 1101, -1001, false },
        { 0, 0xFFFFD8EFu, 10001, false },
        // Older than 2^31 ms: the difference wraps and looks far ahead, a ghost of a dead owner.
        { 0x80001770u, 1000, -2147478648, false },
    };

    const auto name = bw::test::uniqueBusName ("age");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    const int slot = bus->claimSlot (0);
    ASSERT_EQ (slot, 0);
    const float bands[bw::kNumBands] = {};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "now=" << c.nowMs << " heartbeat=" << c.heartbeatMs);
        EXPECT_EQ (bw::heartbeatAgeMs (c.nowMs, (int64_t) c.heartbeatMs), c.age);

        bus->publish (slot, "t", 0.0f, bands, 0, 1.0f, c.heartbeatMs);
        // The slot field holds the counter zero-extended, never sign-extended.
        EXPECT_EQ (bus->heartbeat (slot), (int64_t) c.heartbeatMs);
        EXPECT_EQ (bus->isFresh (slot, c.nowMs), c.fresh);
    }
}

TEST (BusFreshness, SlotOfAnOwnerDeadForMonthsCanBeTakenOverAndIsNoPeer)
{
    const auto name = bw::test::uniqueBusName ("ghost");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    const uint32_t now = 0x90000000u;
    for (int i = 0; i < bw::kBusSlots; ++i)
        ASSERT_EQ (bus->claimSlot (now), i);

    // Slot 5's owner died 2^31 + 5 s ago; every other slot is live.
    const float bands[bw::kNumBands] = {};
    bus->publish (5, "ghost", 0.0f, bands, 0, 1.0f, now - 0x80000000u - 5000u);
    EXPECT_FALSE (bus->isFresh (5, now));
    EXPECT_EQ (bus->claimSlot (now), 5);
}

TEST (BusFreshness, PeerInAnotherProcessIsFreshForOneSecondAfterItsHeartbeat)
{
    const auto name = bw::test::uniqueBusName ("fresh");
    auto reader = std::make_unique<SharedBus> (name.c_str());
    ChildDriver writer (onBus (name));
    ASSERT_EQ (writer.ask ("claim"), "0");

    const uint32_t h = juce::Time::getMillisecondCounter();
    ASSERT_EQ (writer.ask ("publish 0 " + std::to_string (h) + " 5 8 1 -20 Kick"), "ok");
    EXPECT_TRUE (reader->isFresh (0, h));
    EXPECT_TRUE (reader->isFresh (0, h + 1000));
    EXPECT_FALSE (reader->isFresh (0, h + 1001));
    // Stale peers stay owned: nobody else may claim the slot yet.
    EXPECT_TRUE (reader->isInUse (0));

    // One more block from the writer makes it a peer again.
    ASSERT_EQ (writer.ask ("publish 0 " + std::to_string (h + 1500) + " 5 8 1 -20 Kick"), "ok");
    EXPECT_TRUE (reader->isFresh (0, h + 1501));

    // Both processes read the same clock, so a heartbeat written just now is fresh here now.
    ASSERT_EQ (writer.ask ("publish 0 now 5 8 1 -20 Kick"), "ok");
    EXPECT_TRUE (reader->isFresh (0, juce::Time::getMillisecondCounter()));

    // A released slot is no peer however recent its heartbeat.
    ASSERT_EQ (writer.ask ("release 0"), "ok");
    EXPECT_FALSE (reader->isFresh (0, juce::Time::getMillisecondCounter()));
    EXPECT_TRUE (writer.finish());
}
} // namespace
