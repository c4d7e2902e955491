// The per-block peer view: which slots of a real bus count, and how a master scales the carving;
// every case in every build of the scan this processor runs.
#include "bus/PeerScan.h"
#include "engine/CarveEngine.h"
#include "engine/QualityEngine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace bw::enginetest;

// The tests pass this time in by hand, so slot ages never depend on the real clock. It exceeds
// 3600000, so even the heartbeat set an hour back (1400000) stays positive without wrapping.
constexpr uint32_t kNowMs = 5000000;
constexpr float kOwnPriority = 5.0f;
// Values for the scan's mode argument, which is a float: with kAuto a track of any priority counts
// as dominant, with kPriority only one above kOwnPriority.
constexpr float kAuto = 0.0f;
constexpr float kPriority = 1.0f;

// What a test publishes into one slot. The defaults give a valid, fresh track whose priority
// equals the scanner's, so a test sets just the fields it is about.
struct Peer
{
    float priority = 5.0f;
    float bandsDb[bw::kNumBands] = {};
    uint32_t flags = bw::busflags::modeValid;
    float amount = 1.0f;
    uint32_t heartbeatMs = kNowMs;
};

Peer track (float priority, float levelDb)
{
    Peer p;
    p.priority = priority;
    fillBands (p.bandsDb, levelDb);
    return p;
}

// Adds the master flag to modeValid instead of replacing it, so the slot stays valid. The amount
// matters only while mixOn is set; with the mix off the scan yields 0 whatever the amount is.
Peer master (float amount, bool mixOn)
{
    Peer p = track (5.0f, 0.0f); // loud, so a leak into the arrays would show
    p.flags |= bw::busflags::master | (mixOn ? bw::busflags::mixOn : 0u);
    p.amount = amount;
    return p;
}

// Every test runs on a fresh, uniquely named bus, so slots left claimed by one test cannot show up
// in another. The scanner's own slot is claimed first and gets index 0, which puts the peers added
// later behind it in claim order.
class PeerViewTest : public testing::TestWithParam<bw::PeerScanBuild>
{
protected:
    PeerViewTest() : bus (std::make_unique<bw::SharedBus> (bw::test::uniqueBusName ("pv").c_str()))
    {
        ownSlot = bus->claimSlot (kNowMs);
    }

    // The claim is stamped with kNowMs even when the peer carries another heartbeat; the
    // publication that follows then writes the peer's own one. That is how a test gets a slot that
    // is already stale.
    int add (const Peer& p)
    {
        const int slot = bus->claimSlot (kNowMs);
        publish (slot, p);
        return slot;
    }

    // Can be called again for a slot that is already claimed, which lets a test age a peer in
    // place without changing its slot number.
    void publish (int slot, const Peer& p)
    {
        bus->publish (slot, "peer", p.priority, p.bandsDb, p.flags, p.amount, p.heartbeatMs);
    }

    bw::PeerView view (float ownMode, float amountFraction = 1.0f, float mirrorFraction = 0.0f, uint32_t nowMs = kNowMs)
    {
        return viewOf (ownSlot, ownMode, amountFraction, mirrorFraction, nowMs);
    }

    // Takes the scanning slot as an argument so that a test can pass -1, the case of a processor
    // that got no slot.
    bw::PeerView viewOf (int scanningSlot, float ownMode, float amountFraction, float mirrorFraction,
                         uint32_t nowMs = kNowMs)
    {
        bw::PeerView v;
        // Goes through the test parameter, so the build under test does the scan and not whichever
        // one a plain call would pick.
        GetParam().buildPeerView (*bus, scanningSlot, nowMs, kOwnPriority, ownMode, amountFraction, mirrorFraction, v);
        return v;
    }

    std::unique_ptr<bw::SharedBus> bus;
    int ownSlot = -1;
};

// Compares exactly, without a tolerance: the scan is expected to hand on the largest published
// level unchanged, not a value it has calculated with.
void expectBands (const float* bands, float expectedDb, const char* what)
{
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_EQ (bands[k], expectedDb) << what << ", band " << k;
}
} // namespace

namespace bw
{
// Has to stand in the namespace of PeerScanBuild, because GoogleTest finds PrintTo by
// argument-dependent lookup; elsewhere a failure would print the parameter as raw bytes.
static void PrintTo (const PeerScanBuild& build, std::ostream* out)
{
    *out << build.name << " build";
}
} // namespace bw

TEST_P (PeerViewTest, AloneOnTheBusSeesNothingAndKeepsItsOwnAmountAndMirror)
{
    ASSERT_EQ (ownSlot, 0);
    publish (ownSlot, track (kOwnPriority, -3.0f)); // its own levels are not a peer
    const auto v = view (kAuto, 1.5f, 0.4f);
    expectBands (v.peerAll, bw::kNothingDb, "all");
    expectBands (v.peerDominant, bw::kNothingDb, "dominant");
    EXPECT_FLOAT_EQ (v.amount, 1.5f);
    EXPECT_FLOAT_EQ (v.mirror, 0.4f);
    EXPECT_EQ (v.peersRead, 0);
}

TEST_P (PeerViewTest, AutoModeCountsEveryTrackBandByBand)
{
    Peer lowerPriority = track (1.0f, -60.0f), higherPriority = track (9.0f, -60.0f);
    // Even bands are loud in the low-priority peer, odd ones in the other: band 2 is -12 dB from
    // the first, band 3 is -13 dB from the second. A scan that took one peer whole, or skipped the
    // priority below its own, would show -60 dB in half of the bands.
    for (int k = 0; k < bw::kNumBands; ++k)
        (k % 2 == 0 ? lowerPriority : higherPriority).bandsDb[k] = -10.0f - (float) k;
    add (lowerPriority);
    add (higherPriority);

    const auto v = view (kAuto);
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_EQ (v.peerAll[k], -10.0f - (float) k) << "band " << k;
        EXPECT_EQ (v.peerDominant[k], -10.0f - (float) k) << "band " << k;
    }
}

TEST_P (PeerViewTest, PriorityModeCountsOnlyStrictlyHigherPrioritiesButSeesEveryTrack)
{
    add (track (kOwnPriority, -5.0f));        // equal: does not count
    add (track (kOwnPriority - 1.0f, -2.0f)); // lower: does not count, but is the loudest track
    add (track (kOwnPriority + 1.0f, -30.0f));
    // With 5.5 against 5.0 this peer counts, and its -20 dB beats the -30 dB of the priority 6
    // peer. Rounding the priorities to whole numbers could turn it into an equal one and leave -30
    // dB as the result.
    add (track (kOwnPriority + 0.5f, -20.0f)); // priorities are compared as published values

    const auto v = view (kPriority);
    expectBands (v.peerDominant, -20.0f, "dominant");
    expectBands (v.peerAll, -2.0f, "all");
}

TEST_P (PeerViewTest, AMastersLevelsNeverCountAsACollision)
{
    add (master (1.0f, true));
    for (const float mode : { kAuto, kPriority })
    {
        const auto v = view (mode);
        expectBands (v.peerAll, bw::kNothingDb, "all");
        expectBands (v.peerDominant, bw::kNothingDb, "dominant");
    }
}

TEST_P (PeerViewTest, TheMasterScalesOrStopsTheCarvingOfEveryTrack)
{
    struct Row
    {
        const char* name;
        float masterAmount;
        bool mixOn;
        float expectedAmount;
        float expectedMirror;
    };
    // Own amount 150 %, own mirror 40 %.
    const Row rows[] = { { "mix 0 stops carving and boosting", 1.0f, false, 0.0f, 0.0f },
                         { "mix on, amount 50 % halves amount and mirror", 0.5f, true, 0.75f, 0.2f },
                         { "mix on, amount 200 % doubles them", 2.0f, true, 3.0f, 0.8f },
                         { "mix on, amount 0 % stops them", 0.0f, true, 0.0f, 0.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const int slot = add (master (row.masterAmount, row.mixOn));
        const auto v = view (kAuto, 1.5f, 0.4f);
        EXPECT_FLOAT_EQ (v.amount, row.expectedAmount);
        EXPECT_FLOAT_EQ (v.mirror, row.expectedMirror);
        // Without this the first row's master would keep the lower slot number and go on deciding
        // the result for the rows after it.
        bus->releaseSlot (slot);
    }
}

// Covers three separate cases: no master, a master that scales the mirror, and no own slot. NaN
// compares unequal to 0, so a NaN that got through any of them would fail the check.
TEST_P (PeerViewTest, AMirrorThatIsNoNumberBoostsNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (view (kAuto, 1.0f, nan).mirror, 0.0f) << "no master";
    const int slot = add (master (0.5f, true));
    EXPECT_EQ (view (kAuto, 1.0f, nan).mirror, 0.0f) << "a master with its mix on";
    bus->releaseSlot (slot);
    EXPECT_EQ (viewOf (-1, kAuto, 1.0f, nan).mirror, 0.0f) << "no own slot";
}

TEST_P (PeerViewTest, OfTwoMastersOnlyTheLowerNumberedFreshSlotCounts)
{
    // The two masters are chosen so that mixing them up shows: the first alone gives 1.0 * 0.25 =
    // 0.25, while the second has its mix off and would give 0.
    const int first = add (master (0.25f, true));
    const int second = add (master (0.5f, false));
    ASSERT_LT (first, second);
    EXPECT_FLOAT_EQ (view (kAuto).amount, 0.25f);

    // Once the first goes stale, the second one is the master.
    Peer stale = master (0.25f, true);
    // One millisecond beyond the 1000 ms a heartbeat may be old.
    stale.heartbeatMs = kNowMs - 1001;
    publish (first, stale);
    EXPECT_FLOAT_EQ (view (kAuto).amount, 0.0f);
}

TEST_P (PeerViewTest, OnlySlotsWithARecentHeartbeatAreSeen)
{
    struct Row
    {
        const char* name;
        uint32_t heartbeatMs;
        uint32_t nowMs;
        bool fresh;
    };
    // Ages have to be taken modulo 2^32: 0x00000100 - 0xFFFFFF00 is 512 ms and fresh, 0x00000100 -
    // 0xFFFFF000 is 4352 ms and stale. A heartbeat 3 ms ahead gives 0xFFFFFFFD, which must be
    // understood as -3 and not as an age of weeks.
    const Row rows[] = {
        { "published now", kNowMs, kNowMs, true },
        { "exactly 1000 ms old", kNowMs - 1000, kNowMs, true },
        { "1001 ms old", kNowMs - 1001, kNowMs, false },
        { "an hour old", kNowMs - 3600000, kNowMs, false },
        { "a little ahead of the reader's clock", kNowMs + 3, kNowMs, true },
        { "just before the counter wraps", 0xFFFFFF00u, 0x00000100u, true },
        { "well before the counter wraps", 0xFFFFF000u, 0x00000100u, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Peer p = track (9.0f, -12.0f);
        p.heartbeatMs = row.heartbeatMs;
        const int slot = add (p);
        const auto v = view (kPriority, 1.0f, 0.0f, row.nowMs);
        expectBands (v.peerAll, row.fresh ? -12.0f : bw::kNothingDb, "all");
        expectBands (v.peerDominant, row.fresh ? -12.0f : bw::kNothingDb, "dominant");
        EXPECT_EQ (v.peersRead, row.fresh ? 1 : 0);
        bus->releaseSlot (slot);
    }
}

// The slot is published and viewed at the same kNowMs, so its age gives no reason to skip it; the
// release has to.
TEST_P (PeerViewTest, AReleasedSlotIsNoPeerEvenWithAFreshHeartbeat)
{
    const int slot = add (track (9.0f, -12.0f));
    bus->releaseSlot (slot);
    expectBands (view (kAuto).peerAll, bw::kNothingDb, "all");
}

TEST_P (PeerViewTest, WithoutAnOwnSlotNothingIsRead)
{
    add (track (9.0f, -12.0f));
    // With its mix off this master would force the amount to 0 if it were read, so the unchanged
    // 1.2 and 0.3 below prove that it was not.
    add (master (0.5f, false));
    const auto v = viewOf (-1, kAuto, 1.2f, 0.3f);
    expectBands (v.peerAll, bw::kNothingDb, "all");
    expectBands (v.peerDominant, bw::kNothingDb, "dominant");
    EXPECT_FLOAT_EQ (v.amount, 1.2f);
    EXPECT_FLOAT_EQ (v.mirror, 0.3f);
}

TEST_P (PeerViewTest, ASlotWithNonFiniteValuesIsIgnoredAndTheAudioStaysFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        bool isMaster;
        float priority;
        float bandDb; // in one band only
        float amount;
        int band = 7;
    };
    // One bad value must rule out the whole slot, not just its band. The bad track's other bands
    // are at -12 dB and would beat the sane peer's -40 dB. This also catches negative infinity,
    // which would otherwise vanish unnoticed in a maximum. For a master row the priority column is
    // not used.
    const Row rows[] = { { "NaN band level", false, 9.0f, nan, 1.0f },
                         { "infinite band level", false, 9.0f, inf, 1.0f },
                         { "negative infinite band level", false, 9.0f, -inf, 1.0f },
                         { "infinite level in the lowest band", false, 9.0f, inf, 1.0f, 0 },
                         { "NaN level in the top band", false, 9.0f, nan, 1.0f, bw::kNumBands - 1 },
                         { "NaN level in band 20", false, 9.0f, nan, 1.0f, 20 },
                         { "NaN priority", false, nan, -12.0f, 1.0f },
                         { "infinite priority", false, inf, -12.0f, 1.0f },
                         { "NaN amount", false, 9.0f, -12.0f, nan },
                         { "master with NaN amount", true, 5.0f, -12.0f, nan },
                         { "master with infinite amount", true, 5.0f, -12.0f, inf },
                         { "master with NaN band level", true, 5.0f, nan, 0.5f } };

    add (track (9.0f, -40.0f)); // a sane peer among them still counts
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Peer bad = row.isMaster ? master (row.amount, true) : track (row.priority, -12.0f);
        bad.bandsDb[row.band] = row.bandDb;
        bad.amount = row.amount;
        // Not released on purpose of the last part: the bad slots pile up, so each row is checked
        // together with those before it and the engine run below meets all of them.
        add (bad);

        const auto v = view (kPriority, 1.0f, 0.5f);
        expectBands (v.peerAll, -40.0f, "all");
        expectBands (v.peerDominant, -40.0f, "dominant");
        EXPECT_EQ (v.amount, 1.0f);
        EXPECT_EQ (v.mirror, 0.5f);
    }

    // With all of them on the bus, the view drives a whole engine without a non-finite sample.
    const auto v = view (kPriority, 1.0f, 0.5f);
    auto engine = std::make_unique<bw::QualityEngine>();
    engine->prepare (kSampleRate, 0);
    // Sixteen blocks of 512 samples. Settings and peer view are applied again before each block,
    // always with the same view.
    auto left = noise (8192, 1), right = noise (8192, 2);
    for (int start = 0; start < 8192; start += 512)
    {
        engine->currentCarve().applySettings (priorityCarve (6.0f, 10.0f, 150.0f));
        engine->currentCarve().applyPeerView (v);
        engine->process (left.data() + start, right.data() + start, 512, true, 1.0f, false);
    }
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
}

TEST_P (PeerViewTest, AFullBusGivesEveryBandTheLoudestOfThePeersThatCount)
{
    // 63 peers, each with its own levels and priority; what each band must show is worked out
    // here, peer by peer.
    float expectedAll[bw::kNumBands], expectedDominant[bw::kNumBands];
    std::fill (std::begin (expectedAll), std::end (expectedAll), bw::kNothingDb);
    std::fill (std::begin (expectedDominant), std::end (expectedDominant), bw::kNothingDb);
    uint32_t state = 7;
    // One slot fewer than the bus has, because the fixture already holds one for the scanner.
    for (int p = 0; p < bw::kBusSlots - 1; ++p)
    {
        // Priorities run through 3, 4, 5, 6 and 7, so two peers in five lie above the scanner's 5
        // and the equal ones must stay out of the dominant levels.
        Peer peer = track (kOwnPriority + (float) (p % 5) - 2.0f, 0.0f);
        for (int k = 0; k < bw::kNumBands; ++k)
        {
            // A fixed seed and wrapping 32-bit arithmetic give the same levels on every run. The
            // first state is 1025555898, whose top 12 bits are 978, so the first level is -90 +
            // 978 / 64 = -74.71875 dB. Steps of 1/64 dB are exact in a float, which allows the
            // exact comparisons below.
            state = state * 1664525u + 1013904223u;
            peer.bandsDb[k] = -90.0f + (float) (state >> 20) / 64.0f; // -90 to -26 dB in 1/64 dB
            expectedAll[k] = std::max (expectedAll[k], peer.bandsDb[k]);
            if (peer.priority > kOwnPriority)
                expectedDominant[k] = std::max (expectedDominant[k], peer.bandsDb[k]);
        }
        ASSERT_GE (add (peer), 0);
    }

    const auto automatic = view (kAuto), priority = view (kPriority);
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_EQ (automatic.peerAll[k], expectedAll[k]) << "band " << k;
        EXPECT_EQ (automatic.peerDominant[k], expectedAll[k]) << "band " << k;
        EXPECT_EQ (priority.peerAll[k], expectedAll[k]) << "band " << k;
        EXPECT_EQ (priority.peerDominant[k], expectedDominant[k]) << "band " << k;
    }
    EXPECT_EQ (automatic.peersRead, bw::kBusSlots - 1);
    // Peers whose priority is too low for the dominant levels are still counted as read.
    EXPECT_EQ (priority.peersRead, bw::kBusSlots - 1);
}

TEST_P (PeerViewTest, ASlotCaughtInTheMiddleOfAPublicationIsPassedOver)
{
    // The owner died (or is preempted) between the two counter steps of a publication: its
    // levels may be half old, half new, so they never count until it publishes again.
    const int slot = add (track (9.0f, -12.0f));
    // Sets the counter by hand, as no writer is running: odd stands for a publication in progress,
    // the next even value for a finished one. The levels are never touched, so the same -12 dB
    // must come back.
    auto& seq = bus->slots[slot].seq;
    const uint32_t even = seq.load();
    seq.store (even + 1);
    expectBands (view (kAuto).peerAll, bw::kNothingDb, "odd counter");
    EXPECT_EQ (view (kAuto).peersRead, 0) << "odd counter";
    seq.store (even + 2);
    expectBands (view (kAuto).peerAll, -12.0f, "even again");
}

// The build's name becomes part of the test name, so it must be unique and consist of letters,
// digits and underscores, or GoogleTest refuses it.
INSTANTIATE_TEST_SUITE_P (Builds, PeerViewTest, testing::ValuesIn (bw::peerScanBuilds()),
                          [] (const testing::TestParamInfo<bw::PeerScanBuild>& build)
                          { return std::string (build.param.name); });
