/*
 * Checks that a slot read returns one complete, finite publication or is refused, and that bad
 * slot numbers do no harm. Publications come either from a child process, driven by text commands,
 * or from this process's own SharedBus, and are read back through readSlot. The last test runs
 * writer and reader at the same time, so its counters and the writer's started and done lines
 * decide what counts as evidence.
 */
#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/child/SelfCheck.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{
using bw::SharedBus;
using bw::SlotSnapshot;
using bw::test::ChildDriver;

ChildDriver::Environment onBus (const std::string& name)
{
    return { { "KLVN_BW_BUS", name } };
}

TEST (BusSlotRead, SlotIndexOutsideTheBusIsRefused)
{
    const auto name = bw::test::uniqueBusName ("index");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    const float bands[bw::kNumBands] = {};

    // -1 and 64 lie just outside the valid range 0 to 63; the two extremes would expose index
    // arithmetic that overflows before the range is checked.
    for (int slot : { -1, 64, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (slot);
        SlotSnapshot snapshot;
        EXPECT_FALSE (bus->readSlot (slot, snapshot));
        EXPECT_FALSE (bus->isInUse (slot));
        EXPECT_FALSE (bus->isFresh (slot, 0));
        EXPECT_EQ (bus->heartbeat (slot), 0);
        // Must neither write outside the region nor crash.
        bus->publish (slot, "x", 1.0f, bands, 0, 1.0f, 0);
        bus->releaseSlot (slot);
    }
    SlotSnapshot snapshot;
    // Both ends of the range are readable although nobody claimed them: readSlot does not ask
    // whether a slot is owned.
    EXPECT_TRUE (bus->readSlot (0, snapshot));
    EXPECT_TRUE (bus->readSlot (63, snapshot));
}

TEST (BusSlotRead, PublishedSettingsArriveInAnotherProcess)
{
    const auto name = bw::test::uniqueBusName ("payload");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    ChildDriver writer (onBus (name));
    ASSERT_EQ (writer.ask ("claim"), "0");
    // The flags value 13 is 8 + 4 + 1, the three flags expected below. The numbers are exact in
    // binary, so they survive the trip through text and can be compared for equality.
    ASSERT_EQ (writer.ask ("publish 0 12345 7.5 13 0.25 -31.5 Bläser links"), "ok");

    SlotSnapshot s;
    ASSERT_TRUE (bus->readSlot (0, s));
    EXPECT_EQ (s.priority, 7.5f);
    EXPECT_EQ (s.flags, bw::busflags::master | bw::busflags::priorityMode | bw::busflags::modeValid);
    EXPECT_EQ (s.amount, 0.25f);
    for (float b : s.bands)
        EXPECT_EQ (b, -31.5f);
    // The umlaut is two bytes in UTF-8. The second escape ends at the s, which is not a
    // hexadecimal digit.
    EXPECT_STREQ (s.name, "Bl\xc3\xa4ser links");
    EXPECT_EQ (bus->heartbeat (0), 12345);
    EXPECT_TRUE (writer.finish());
}

TEST (BusSlotRead, NameIsCutToItsFirstSixtyThreeBytes)
{
    const auto name = bw::test::uniqueBusName ("name");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    ChildDriver writer (onBus (name));
    ASSERT_EQ (writer.ask ("claim"), "0");

    // Longest first: a shorter name must not leave the tail of the previous one behind.
    for (size_t length : { 100u, 64u, 63u, 62u, 1u, 0u })
    {
        SCOPED_TRACE (length);
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += (char) ('a' + i % 26);
        ASSERT_EQ (writer.ask ("publish 0 now 1 0 1 -20 " + text), "ok");

        SlotSnapshot s;
        ASSERT_TRUE (bus->readSlot (0, s));
        // For a text shorter than 63 bytes substr returns all of it, so the same line covers the
        // cut and uncut names.
        EXPECT_EQ (std::string (s.name), text.substr (0, 63));
        // Looks at the slot itself, because the string comparison stops at the first zero byte.
        // With length 100 the check starts at byte 63, the terminator; with length 1 it starts at
        // byte 1 and covers what the longer name had left there.
        for (size_t i = std::min<size_t> (length, 63); i < bw::kSlotNameBytes; ++i)
            EXPECT_EQ (bus->slots[0].name[i].load(), 0) << "byte " << i;
    }
    EXPECT_TRUE (writer.finish());
}

TEST (BusSlotRead, SlotCarryingANonFiniteNumberIsSkipped)
{
    const auto name = bw::test::uniqueBusName ("finite");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    const int slot = bus->claimSlot (0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Each case spoils one number and keeps the others ordinary, so a refusal can only be due to
    // that number. Bands 0, 17 and 31 show that the check covers both ends and the middle.
    const struct
    {
        const char* what;
        float priority;
        float amount;
        int band;
        float bandDb;
    } cases[] = {
        { "priority NaN", nan, 1.0f, 0, -20.0f },
        { "priority infinite", inf, 1.0f, 0, -20.0f },
        { "amount NaN", 3.0f, nan, 0, -20.0f },
        { "amount infinite", 3.0f, -inf, 0, -20.0f },
        { "lowest band NaN", 3.0f, 1.0f, 0, nan },
        { "one middle band infinite", 3.0f, 1.0f, 17, inf },
        { "highest band minus infinity", 3.0f, 1.0f, 31, -inf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float bands[bw::kNumBands];
        std::fill (std::begin (bands), std::end (bands), -20.0f);
        bands[c.band] = c.bandDb;
        bus->publish (slot, "odd", c.priority, bands, bw::busflags::modeValid, c.amount, 1000);
        SlotSnapshot s;
        EXPECT_FALSE (bus->readSlot (slot, s));

        // The next normal publication is read again.
        bands[c.band] = -20.0f;
        // Uses the same slot without claiming it again, so a refused copy must leave no lasting
        // mark on it.
        bus->publish (slot, "odd", 3.0f, bands, bw::busflags::modeValid, 1.0f, 1000);
        EXPECT_TRUE (bus->readSlot (slot, s));
    }

    // The same through another process: its reader skips the slot too.
    ChildDriver peer (onBus (name));
    float bands[bw::kNumBands];
    std::fill (std::begin (bands), std::end (bands), nan);
    bus->publish (slot, "odd", 3.0f, bands, bw::busflags::modeValid, 1.0f, 1000);
    EXPECT_EQ (peer.ask ("read " + std::to_string (slot)), "fail");
    EXPECT_TRUE (peer.finish());
}

// One process publishes back to back while this one reads the slot as fast as it can. Every copy
// that readSlot accepts must be exactly one publication, and, with a single writer, never an
// older one than the copy before. The writer runs for a fixed time rather than a fixed count, in
// rounds until the reads have clearly overlapped the writing: on a machine with few cores, busy
// with other tests, the two processes may mostly take turns.
TEST (BusSlotRead, ReaderNeverAcceptsACopyMixingTwoPublications)
{
    const auto name = bw::test::uniqueBusName ("torn");
    auto bus = std::make_unique<SharedBus> (name.c_str());
    ChildDriver writer (onBus (name));
    ASSERT_EQ (writer.ask ("claim"), "0");

    // A round reads for about 1.2 s, so ten rounds limit the reading to roughly 12 s on a machine
    // that never reaches the wanted overlap.
    constexpr int roundMs = 1000, maxRounds = 10;
    constexpr uint32_t wantedDistinct = 100;
    uint32_t accepted = 0, refused = 0, distinct = 0, previous = 0, mixed = 0, backwards = 0;
    for (int round = 0; round < maxRounds && distinct <= wantedDistinct; ++round)
    {
        writer.send ("writer-for 0 " + std::to_string (roundMs));
        // Waiting for this line keeps the reading from starting before the writer is running.
        ASSERT_EQ (writer.readLine (5000).value_or ("<no answer>"), "started");
        // A round's publications count on from 1 again.
        previous = 0;

        // The extra 200 ms let the reads run past the end of the writing.
        const auto readUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (roundMs + 200);
        for (uint32_t reads = 1;; ++reads)
        {
            // The clock is looked at only on every 4096th attempt, so that it hardly slows the
            // reads. Refused reads count as attempts too, so the loop ends even if nothing is
            // accepted.
            if ((reads & 0xfff) == 0 && std::chrono::steady_clock::now() > readUntil)
                break;
            SlotSnapshot s;
            if (! bus->readSlot (0, s))
            {
                // Being refused is a normal outcome while the writer is busy, so it is counted but
                // never fails the test.
                ++refused;
                continue;
            }
            ++accepted;
            uint32_t g = 0;
            if (! bw::test::isWholePublication (s, g))
            {
                // Only the first five mixed copies are printed; the rest still count towards the
                // check at the end.
                if (++mixed <= 5)
                    ADD_FAILURE() << "mixed copy: priority " << s.priority << ", band 31 " << s.bands[31] << ", name "
                                  << s.name;
                continue;
            }
            // An equal number is fine: the reader has merely seen the same publication twice.
            if (g < previous)
                ++backwards;
            // Counts changes rather than reads: starting from previous = 0, the numbers 3, 3, 5
            // add 2.
            distinct += g != previous ? 1 : 0;
            previous = g;
        }

        // Once this line has arrived the writer has stopped, so the read that follows has nothing
        // to collide with and must succeed.
        const auto done = writer.readLine (20000).value_or ("<no answer>");
        ASSERT_EQ (done.rfind ("done ", 0), 0u) << done;
        SlotSnapshot final;
        ASSERT_TRUE (bus->readSlot (0, final));
        uint32_t g = 0;
        ASSERT_TRUE (bw::test::isWholePublication (final, g));
        // Skips the five characters of "done " and compares the rest with the slot: after "done
        // 4711" it must hold publication 4711.
        EXPECT_EQ (g, (uint32_t) std::stoul (done.substr (5)));
    }

    EXPECT_EQ (mixed, 0u);
    EXPECT_EQ (backwards, 0u);
    // Evidence that the reads really overlapped the writing.
    EXPECT_GT (distinct, wantedDistinct);
    RecordProperty ("accepted", (int) accepted);
    RecordProperty ("refused", (int) refused);
    RecordProperty ("distinct", (int) distinct);
    EXPECT_TRUE (writer.finish());
}
} // namespace
