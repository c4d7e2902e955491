#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/bus/RawRegion.h"
#include "tests/support/TestEnvironment.h"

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

std::string claimAt (ChildDriver& child, uint32_t nowMs)
{
    return child.ask ("claim " + std::to_string (nowMs));
}

void publishHeartbeat (SharedBus& bus, int slot, uint32_t heartbeatMs)
{
    const float bands[bw::kNumBands] = {};
    bus.publish (slot, "held", 1.0f, bands, bw::busflags::modeValid, 1.0f, heartbeatMs);
}

TEST (BusClaim, InstancesInSeparateProcessesGetSlotsInIndexOrderAndReuseAFreedOne)
{
    const auto name = bw::test::uniqueBusName ("order");
    ChildDriver a (onBus (name)), b (onBus (name)), c (onBus (name));
    EXPECT_EQ (a.ask ("claim"), "0");
    EXPECT_EQ (b.ask ("claim"), "1");
    EXPECT_EQ (c.ask ("claim"), "2");

    EXPECT_EQ (b.ask ("release 1"), "ok");
    EXPECT_EQ (a.ask ("slot 1").substr (0, 7), "inuse=0");

    ChildDriver d (onBus (name));
    EXPECT_EQ (d.ask ("claim"), "1");
    EXPECT_EQ (a.ask ("claim"), "3");
    for (auto* child : { &a, &b, &c, &d })
        EXPECT_TRUE (child->finish());
}

// Every case fills the bus from this process with heartbeats at base, then claims from another
// process. Bases on both sides of the counter's wrap: the ages are 32-bit differences.
class BusTakeover : public ::testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        name = bw::test::uniqueBusName ("full");
        bus = std::make_unique<SharedBus> (name.c_str());
        ASSERT_TRUE (bus->mapped);
        for (int i = 0; i < bw::kBusSlots; ++i)
            ASSERT_EQ (bus->claimSlot (base()), i);
    }

    uint32_t base() const { return GetParam(); }

    std::string name;
    std::unique_ptr<SharedBus> bus;
};

TEST_P (BusTakeover, SixtyFifthInstanceGetsNoSlotWhileNoHeartbeatIsOlderThanTenSeconds)
{
    ChildDriver child (onBus (name));
    EXPECT_EQ (claimAt (child, base()), "-1");
    EXPECT_EQ (claimAt (child, base() + 10000), "-1");
    // A heartbeat ahead of the claimer's clock is as good as new.
    EXPECT_EQ (claimAt (child, base() - 5000), "-1");
    EXPECT_TRUE (child.finish());
}

TEST_P (BusTakeover, FullBusHandsOverTheLowestSlotStaleForMoreThanTenSeconds)
{
    const uint32_t now = base() + 10001;
    for (int i = 0; i < bw::kBusSlots; ++i)
        if (i != 4 && i != 7)
            publishHeartbeat (*bus, i, now);

    ChildDriver child (onBus (name));
    EXPECT_EQ (claimAt (child, now), "4");
    EXPECT_EQ (claimAt (child, now), "7");
    EXPECT_EQ (claimAt (child, now), "-1");

    // The new owner starts from a clean slot with its own heartbeat.
    EXPECT_EQ (child.ask ("read 4"), "ok prio=0 flags=0 amount=1 band0=-240 band31=-240 name=");
    EXPECT_EQ (child.ask ("slot 4"), "inuse=1 hb=" + std::to_string (now));
    EXPECT_TRUE (child.finish());
}

TEST_P (BusTakeover, StaleSlotIsNotTakenWhileAnotherIsFree)
{
    bus->releaseSlot (63);
    ChildDriver child (onBus (name));
    EXPECT_EQ (claimAt (child, base() + 60000), "63");
    EXPECT_EQ (claimAt (child, base() + 60000), "0");
    EXPECT_TRUE (child.finish());
}

TEST (BusClaim, OnlyBitZeroOfTheInUseByteSaysOwned)
{
    // In-use bytes as garbage or another writer leaves them in a ready region that outlives every
    // process. Every heartbeat is old enough for a takeover, except slot 0's.
    const struct
    {
        uint8_t inUse;
        bool owned;
    } cases[] = { { 0x02, false }, { 0xFE, false }, { 0x80, false }, { 0x03, true }, { 0xFF, true }, { 0x81, true } };
    const uint32_t now = 50000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.inUse);
        const auto name = bw::test::uniqueBusName ("bits");
        bw::test::RawRegion raw (name);
        ASSERT_TRUE (raw.ok());
        raw.markReady();
        for (int i = 0; i < bw::kBusSlots; ++i)
            raw.slot (i).inUse.store (c.inUse);
        raw.slot (0).heartbeat.store (now);

        auto bus = std::make_unique<SharedBus> (name.c_str());
        ASSERT_TRUE (bus->mapped);
        EXPECT_EQ (bus->isInUse (0), c.owned);
        EXPECT_EQ (bus->isFresh (0, now), c.owned);

        // A free slot is claimed in index order; on a bus where every slot is owned, the lowest
        // dead one is taken over, and the live slot 0 is not.
        const int first = c.owned ? 1 : 0;
        EXPECT_EQ (bus->claimSlot (now), first);
        EXPECT_EQ (raw.slot (first).inUse.load(), 1);
        EXPECT_EQ (bus->claimSlot (now), first + 1);

        bus->releaseSlot (first);
        EXPECT_EQ (raw.slot (first).inUse.load(), 0);
        EXPECT_EQ (bus->claimSlot (now), first);
    }
}

INSTANTIATE_TEST_SUITE_P (AroundTheCounterWrap, BusTakeover,
                          ::testing::Values (5000000u, 0xFFFFFFFFu - 4000u, 0xFFFFFFFFu));
} // namespace
