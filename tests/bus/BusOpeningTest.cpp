/*
 * Checks what opening a bus does to the shared object, what state it leaves behind and what a
 * failed opening falls back to. The object is seen from three sides: RawRegion prepares and
 * inspects its bytes, a SharedBus opens it in this process, and ChildDriver processes open it by
 * the name in their environment and answer text commands. The order within a test matters: bytes
 * are prepared, and faults switched on, before the first opening they are meant to affect.
 */
#include "bus/SharedBus.h"
#include "tests/bus/ChildDriver.h"
#include "tests/bus/RawRegion.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using bw::SharedBus;
using bw::test::ChildDriver;
using bw::test::RawRegion;

ChildDriver::Environment onBus (const std::string& name)
{
    return { { "KLVN_BW_BUS", name } };
}

// Compared with the whole answer, so a joined bus must also hold exactly one shared-memory
// descriptor.
std::string sharedStatus()
{
    return "mapped=1 fd=open shmfds=1 err=-";
}

// With shmfds=0, a descriptor left open by the step that failed would show as a difference.
std::string fallbackStatus (const std::string& error)
{
    return "mapped=0 fd=none shmfds=0 err=" + error;
}

TEST (BusOpening, FirstOpenerClearsTheSlotsAndMarksTheRegionReady)
{
    const auto name = bw::test::uniqueBusName ("fresh");
    // Created before the bus, so the bus meets an object whose header nobody has initialised yet.
    RawRegion raw (name);
    ASSERT_TRUE (raw.ok());
    // Whatever an object holds before anyone initialised it is not trusted.
    std::memset (raw.data() + bw::kBusHeaderBytes, 0x5a, bw::kBusBytes - bw::kBusHeaderBytes);

    auto bus = std::make_unique<SharedBus> (name.c_str());
    EXPECT_TRUE (bus->mapped);
    EXPECT_STREQ (bus->errorText, "-");
    EXPECT_GE (bus->fd, 0);

    EXPECT_EQ (raw.header().state.load(), 2u);
    EXPECT_EQ (raw.header().version.load(), 1u);
    EXPECT_EQ (raw.header().slotCount.load(), 64u);
    EXPECT_EQ (raw.header().reserved.load(), 0u);
    // The header is left out of this comparison because its state, version and slot count have
    // just become non-zero.
    const std::vector<unsigned char> zeros (bw::kBusBytes - bw::kBusHeaderBytes, 0);
    EXPECT_EQ (std::memcmp (raw.data() + bw::kBusHeaderBytes, zeros.data(), zeros.size()), 0);
}

TEST (BusOpening, ProcessFindingAReadyRegionClearsNoSlot)
{
    const auto name = bw::test::uniqueBusName ("ready");
    RawRegion raw (name);
    ASSERT_TRUE (raw.ok());
    // The multiplier is odd, so any 256 neighbouring bytes are all different and a cleared or
    // moved stretch cannot go unnoticed.
    for (size_t i = bw::kBusHeaderBytes; i < bw::kBusBytes; ++i)
        raw.data()[i] = (unsigned char) (i * 7);
    raw.markReady();
    // Copied after markReady, so the comparison at the end covers the header as well: joining must
    // not change a single byte.
    const std::vector<unsigned char> before (raw.data(), raw.data() + bw::kBusBytes);

    ChildDriver child (onBus (name));
    EXPECT_EQ (child.ask ("status"), sharedStatus());
    EXPECT_TRUE (child.finish());

    EXPECT_EQ (std::memcmp (raw.data(), before.data(), before.size()), 0);
}

TEST (BusOpening, SlotPublishedByAnExitedProcessIsThereForTheNextProcess)
{
    const auto name = bw::test::uniqueBusName ("outlive");
    {
        // This process has ended before the next one starts, so what the next one reads can only
        // have come from the object.
        ChildDriver first (onBus (name));
        EXPECT_EQ (first.ask ("claim"), "0");
        EXPECT_EQ (first.ask ("publish 0 now 4 8 0.5 -30 Bass DI"), "ok");
        EXPECT_TRUE (first.finish());
    }

    ChildDriver next (onBus (name));
    EXPECT_EQ (next.ask ("status"), sharedStatus());
    EXPECT_EQ (next.ask ("read 0"), "ok prio=4 flags=8 amount=0.5 band0=-30 band31=-30 name=Bass DI");
    // It never released its slot, so the slot stays owned (only its heartbeat grows old).
    EXPECT_EQ (next.ask ("claim"), "1");
    EXPECT_TRUE (next.finish());
}

TEST (BusOpening, SecondProcessOnTheSizedObjectReportsNoError)
{
    const auto name = bw::test::uniqueBusName ("second");
    // Kept open throughout, so the object has its full size before either child arrives.
    auto first = std::make_unique<SharedBus> (name.c_str());
    ASSERT_TRUE (first->mapped);

    // Resizing an object that already has its size may fail on some systems; that alone is not
    // an error.
    for (const char* fault : { "", "fault ftruncate-fails" })
    {
        SCOPED_TRACE (fault);
        ChildDriver child (onBus (name));
        if (*fault != 0)
        {
            EXPECT_EQ (child.ask (fault), "ok");
        }
        EXPECT_EQ (child.ask ("status"), sharedStatus());
        EXPECT_TRUE (child.finish());
    }
}

TEST (BusOpening, FailedOpeningStepFallsBackToAProcessLocalBusAndKeepsItsReason)
{
    // A new object has size 0 and the layout needs 14352 bytes. The first two cases fail on the
    // size found after the resize, and the result of ftruncate is only added in brackets, which is
    // why a resize that reports success without doing anything is caught too.
    const struct
    {
        const char* fault;
        std::string error;
    } cases[] = {
        { "ftruncate-fails", "size 0 < 14352 (ftruncate: " + std::string (std::strerror (EPERM)) + ")" },
        { "ftruncate-does-nothing", "size 0 < 14352 (ftruncate: ok)" },
        { "fstat-fails", "fstat: " + std::string (std::strerror (EIO)) },
        { "mmap-fails", "mmap: " + std::string (std::strerror (ENOMEM)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        const auto name = bw::test::uniqueBusName ("fail");
        ChildDriver child (onBus (name));
        // Has to come before status, the command that makes the child open its bus.
        EXPECT_EQ (child.ask (std::string ("fault ") + c.fault), "ok");
        EXPECT_EQ (child.ask ("status"), fallbackStatus (c.error));
        // Instances inside the process still share the local bus.
        EXPECT_EQ (child.ask ("claim"), "0");
        EXPECT_EQ (child.ask ("claim"), "1");
        EXPECT_EQ (child.ask ("publish 1 now 2 0 1 -12 Snare"), "ok");
        EXPECT_EQ (child.ask ("read 1"), "ok prio=2 flags=0 amount=1 band0=-12 band31=-12 name=Snare");
        EXPECT_TRUE (child.finish());
    }
}

TEST (BusOpening, UnopenableNameGivesALocalBusPerProcess)
{
    // Passes the name rules (leading '/', short) but no shared-memory object can have it.
    const std::string badName = "/bwt-bad/name";
    // The second slash is what shm_open rejects with EINVAL.
    const auto error = "shm_open: " + std::string (std::strerror (EINVAL));

    auto bus = std::make_unique<SharedBus> (badName.c_str());
    EXPECT_FALSE (bus->mapped);
    EXPECT_EQ (bus->fd, -1);
    EXPECT_EQ (bus->errorText, error);
    EXPECT_EQ (bus->claimSlot (1000), 0);
    EXPECT_EQ (bus->claimSlot (1000), 1);

    // Through the process-wide bus of two processes: neither sees the other's claims.
    ChildDriver a (onBus (badName));
    ChildDriver b (onBus (badName));
    EXPECT_EQ (a.ask ("status"), fallbackStatus (error));
    EXPECT_EQ (a.ask ("claim"), "0");
    // On a shared bus this claim would have returned 1, since the other process already holds 0.
    EXPECT_EQ (b.ask ("claim"), "0");
    EXPECT_EQ (a.ask ("claim"), "1");
    EXPECT_TRUE (a.finish());
    EXPECT_TRUE (b.finish());
}

TEST (BusOpening, ObjectIsCreatedForItsOwnerOnly)
{
    const auto name = bw::test::uniqueBusName ("mode");
    // With no umask to narrow it, the mode is exactly what the bus asks for.
    const mode_t previous = umask (0);
    auto bus = std::make_unique<SharedBus> (name.c_str());
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    umask (previous);
    ASSERT_TRUE (bus->mapped);

    struct stat info = {};
    ASSERT_EQ (fstat (bus->fd, &info), 0);
    // The mask drops the file type and keeps the permission, set-user-ID, set-group-ID and sticky
    // bits, so none of those may be set beyond 0600.
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    // The name brings its own leading slash. Linux shows shared-memory objects under this
    // directory, so the mode is checked by name as well as through the descriptor.
    ASSERT_EQ (stat (("/dev/shm" + name).c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
}

TEST (BusOpening, RegionLeftHalfInitialisedIsUsedAfterAboutOneSecond)
{
    // A process that died between claiming the initialisation and finishing it.
    const auto name = bw::test::uniqueBusName ("half");
    RawRegion raw (name);
    ASSERT_TRUE (raw.ok());
    // State 1 means initialisation has begun; a finished one would leave 2.
    raw.header().state.store (1);
    // Slot 5 gets recognisable values that an opener clearing the slots would wipe out.
    raw.slot (5).inUse.store (1);
    raw.slot (5).priority.store (9.0f);
    raw.slot (5).amount.store (1.0f);
    raw.slot (5).name[0].store ('Z');

    ChildDriver child (onBus (name));
    // Running already, so that only the opening is timed.
    ASSERT_NE (child.ask ("now"), "<no answer>");
    const auto start = std::chrono::steady_clock::now();
    // The 5000 ms are only the limit for an answer, well above the expected wait of about one
    // second.
    EXPECT_EQ (child.ask ("status", 5000), sharedStatus());
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound sits a little under one second to leave room for timer differences.
    EXPECT_GE (waited, std::chrono::milliseconds (900));

    // Used unchanged: nothing cleared, the state left as found, free slots still claimable.
    EXPECT_EQ (raw.header().state.load(), 1u);
    // Flags and bands were never stored above, so they read as the zeros of a new object.
    EXPECT_EQ (child.ask ("read 5"), "ok prio=9 flags=0 amount=1 band0=0 band31=0 name=Z");
    EXPECT_EQ (child.ask ("claim"), "0");
    EXPECT_TRUE (child.finish());
}
} // namespace
