// Bus objects this process must not join or must not change: owned by another user or open to
// them, sized for more than this layout, or holding a header of another layout. The object
// outlives every process, so whatever was left in it is what the next opener finds.
#include "bus/SharedBus.h"
#include "tests/bus/RawRegion.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using bw::SharedBus;
using bw::test::RawRegion;

// Bytes no opener would write, so that any write into the object shows.
void fillWithPattern (RawRegion& raw)
{
    for (size_t i = 0; i < raw.mappedBytes(); ++i)
        raw.data()[i] = (unsigned char) (0x5a ^ (i * 13));
}

std::vector<unsigned char> contents (RawRegion& raw)
{
    return { raw.data(), raw.data() + raw.mappedBytes() };
}

// A refused object leaves the bus on the local fallback, which still hands out slots in order.
void expectLocalFallback (SharedBus& bus, const std::string& error)
{
    EXPECT_FALSE (bus.mapped);
    EXPECT_EQ (bus.fd, -1);
    EXPECT_EQ (bus.mapping, nullptr);
    EXPECT_EQ (std::string (bus.errorText), error);
    EXPECT_EQ (bus.claimSlot (1000), 0);
    EXPECT_EQ (bus.claimSlot (1000), 1);
}

struct stat fakeStat (uid_t owner, mode_t mode)
{
    struct stat info = {};
    info.st_uid = owner;
    info.st_mode = S_IFREG | mode;
    return info;
}

TEST (BusForeignObject, OnlyAnObjectOfThisUserWithoutGroupOrOtherAccessIsJoined)
{
    const struct
    {
        uid_t owner;
        mode_t mode;
        uid_t user;
        const char* refusal; // nullptr: joined
    } cases[] = {
        { 1000, 0600, 1000, nullptr },
        { 1000, 0400, 1000, nullptr },
        { 0, 0600, 0, nullptr },
        { 1000, 01600, 1000, nullptr }, // the sticky bit grants nobody anything
        { 1000, 0640, 1000, "mode 0640 (group/other access)" },
        { 1000, 0620, 1000, "mode 0620 (group/other access)" },
        { 1000, 0610, 1000, "mode 0610 (group/other access)" },
        { 1000, 0604, 1000, "mode 0604 (group/other access)" },
        { 1000, 0602, 1000, "mode 0602 (group/other access)" },
        { 1000, 0601, 1000, "mode 0601 (group/other access)" },
        { 1000, 0666, 1000, "mode 0666 (group/other access)" },
        { 1001, 0600, 1000, "owner 1001 != uid 1000" },
        { 0, 0600, 1000, "owner 0 != uid 1000" }, // root's object is another user's too
        { 1000, 0600, 0, "owner 1000 != uid 0" },
        { 1001, 0666, 1000, "owner 1001 != uid 1000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "owner " << c.owner << " mode " << std::oct << c.mode << std::dec
                                         << " user " << c.user);
        char whyNot[128] = "-";
        EXPECT_EQ (bw::objectIsPrivate (fakeStat (c.owner, c.mode), c.user, whyNot, sizeof (whyNot)),
                   c.refusal == nullptr);
        EXPECT_STREQ (whyNot, c.refusal != nullptr ? c.refusal : "-");
    }
}

TEST (BusForeignObject, ObjectOpenToGroupOrOthersIsLeftAloneForTheLocalBus)
{
    for (const mode_t mode : { 0640u, 0660u, 0604u, 0606u, 0666u, 0602u, 0620u })
    {
        SCOPED_TRACE (testing::Message() << std::oct << mode);
        const auto name = bw::test::uniqueBusName ("open");
        RawRegion raw (name);
        ASSERT_TRUE (raw.ok());
        fillWithPattern (raw); // header state included: an opener would initialise it
        ASSERT_EQ (fchmod (raw.descriptor(), mode), 0);
        const auto before = contents (raw);

        char mode4[8];
        std::snprintf (mode4, sizeof (mode4), "%04o", (unsigned) mode);
        auto bus = std::make_unique<SharedBus> (name.c_str());
        expectLocalFallback (*bus, "mode " + std::string (mode4) + " (group/other access)");
        EXPECT_TRUE (contents (raw) == before);
        EXPECT_EQ (raw.objectMode(), mode);
        EXPECT_EQ (raw.objectSize(), (long long) bw::kBusBytes);
    }
}

TEST (BusForeignObject, ObjectOfAnotherUserIsLeftAloneForTheLocalBus)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give an object away; the rule itself is checked on a fake stat";
    const uid_t other = 65534;
    const auto name = bw::test::uniqueBusName ("foreign");
    RawRegion raw (name);
    ASSERT_TRUE (raw.ok());
    fillWithPattern (raw);
    ASSERT_EQ (fchown (raw.descriptor(), other, (gid_t) -1), 0);
    const auto before = contents (raw);

    auto bus = std::make_unique<SharedBus> (name.c_str());
    expectLocalFallback (*bus, "owner " + std::to_string (other) + " != uid 0");
    EXPECT_TRUE (contents (raw) == before);
}

TEST (BusForeignObject, ObjectIsGrownToTheLayoutButNeverShrunk)
{
    // Another process may map more of the object than this layout uses; shrinking the object
    // under it would make its next access to the lost pages a SIGBUS.
    const struct
    {
        size_t found;
        size_t after;
    } cases[] = {
        { 0, bw::kBusBytes },
        { 100, bw::kBusBytes },
        { bw::kBusBytes - 1, bw::kBusBytes },
        { bw::kBusBytes, bw::kBusBytes },
        { bw::kBusBytes + 1, bw::kBusBytes + 1 },
        { 2 * bw::kBusBytes, 2 * bw::kBusBytes },
        { 1 << 20, 1 << 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.found);
        const auto name = bw::test::uniqueBusName ("size");
        RawRegion raw (name, c.found); // maps nothing when empty
        ASSERT_EQ (raw.objectSize(), (long long) c.found);
        if (raw.ok())
            raw.data()[c.found - 1] = 0xA5; // a byte that a larger mapping sees

        auto bus = std::make_unique<SharedBus> (name.c_str());
        EXPECT_TRUE (bus->mapped) << bus->errorText;
        EXPECT_STREQ (bus->errorText, "-");
        // Only what this layout uses is mapped.
        EXPECT_EQ (bus->mappedLength, bw::kBusBytes);
        ASSERT_EQ (raw.objectSize(), (long long) c.after);
        if (raw.ok() && c.found > bw::kBusBytes)
        {
            EXPECT_EQ (raw.data()[c.found - 1], 0xA5);
        }
    }
}

TEST (BusForeignObject, HeaderOfAnotherLayoutIsNeverWrittenInto)
{
    const struct
    {
        uint32_t state, version, slotCount;
        const char* error;
    } cases[] = {
        { bw::busstate::ready, 2, 64, "layout v2/64 != v1/64" },
        { bw::busstate::ready, 1, 32, "layout v1/32 != v1/64" },
        { bw::busstate::ready, 1, 128, "layout v1/128 != v1/64" },
        { bw::busstate::ready, 0, 0, "layout v0/0 != v1/64" },
        { 7, 1, 64, "header state 7" },
        { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "header state 4294967295" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        const auto name = bw::test::uniqueBusName ("layout");
        RawRegion raw (name);
        ASSERT_TRUE (raw.ok());
        fillWithPattern (raw);
        raw.header().state.store (c.state);
        raw.header().version.store (c.version);
        raw.header().slotCount.store (c.slotCount);
        const auto before = contents (raw);

        const auto start = std::chrono::steady_clock::now();
        auto bus = std::make_unique<SharedBus> (name.c_str());
        // A state that no initialiser is working towards is not waited for.
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (900));
        expectLocalFallback (*bus, c.error);
        EXPECT_TRUE (contents (raw) == before);
    }
}
} // namespace
