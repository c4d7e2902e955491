#include "bus/SharedBus.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw
{
namespace
{
constexpr const char* kDefaultBusName = "/klvn-bw-b1";
constexpr size_t kMaxBusNameBytes = 30;

// Polls of a region that another process is initialising, 1 ms apart, before using it anyway
// (its initialiser may have died).
constexpr int kInitWaitPolls = 1000;

void zeroSlot (BusSlot& s) noexcept
{
    s.seq.store (0, std::memory_order_relaxed);
    s.inUse.store (0, std::memory_order_relaxed);
    for (auto& c : s.name)
        c.store (0, std::memory_order_relaxed);
    std::memset (s.padding0, 0, sizeof (s.padding0));
    s.priority.store (0.0f, std::memory_order_relaxed);
    for (auto& b : s.bands)
        b.store (0.0f, std::memory_order_relaxed);
    s.flags.store (0, std::memory_order_relaxed);
    s.amount.store (0.0f, std::memory_order_relaxed);
    std::memset (s.padding1, 0, sizeof (s.padding1));
    s.heartbeat.store (0, std::memory_order_relaxed);
}

} // namespace

const char* shmName()
{
    static const auto cached = []
    {
        std::string name = kDefaultBusName;
        if (const char* env = std::getenv ("KLVN_BW_BUS"))
            if (env[0] == '/' && std::strlen (env) <= kMaxBusNameBytes)
                name = env;
        return name;
    }();
    return cached.c_str();
}

SharedBus& SharedBus::get()
{
    static SharedBus instance (shmName());
    return instance;
}

bool objectIsPrivate (const struct stat& info, uid_t user, char* whyNot, size_t whyNotBytes) noexcept
{
    if (info.st_uid != user)
    {
        std::snprintf (whyNot, whyNotBytes, "owner %u != uid %u", (unsigned) info.st_uid, (unsigned) user);
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        std::snprintf (whyNot, whyNotBytes, "mode %04o (group/other access)", (unsigned) (info.st_mode & 07777));
        return false;
    }
    return true;
}

bool headerIsUsable (uint32_t state, uint32_t version, uint32_t slotCount, char* whyNot, size_t whyNotBytes) noexcept
{
    if (state == busstate::initialising)
        return true;
    if (state != busstate::ready)
    {
        std::snprintf (whyNot, whyNotBytes, "header state %u", state);
        return false;
    }
    if (version != kBusLayoutVersion || slotCount != (uint32_t) kBusSlots)
    {
        std::snprintf (whyNot, whyNotBytes, "layout v%u/%u != v%u/%d", version, slotCount, kBusLayoutVersion,
                       kBusSlots);
        return false;
    }
    return true;
}

SharedBus::SharedBus (const char* objectName)
{
    if (! openShared (objectName))
        fallBack();
}

SharedBus::~SharedBus()
{
    // The object itself is never unlinked: it outlives every process, so the next one finds it
    // initialised and keeps seeing instances of other running processes.
    dropShared();
}

bool SharedBus::openShared (const char* objectName) noexcept
{
    // Created for this user only. O_CREAT leaves the owner and mode of an object that exists
    // already as they are, so those are checked below.
    fd = shm_open (objectName, O_CREAT | O_RDWR, 0600);
    if (fd < 0)
    {
        std::snprintf (errorText, sizeof (errorText), "shm_open: %s", std::strerror (errno));
        return false;
    }

    struct stat info = {};
    if (fstat (fd, &info) != 0)
    {
        std::snprintf (errorText, sizeof (errorText), "fstat: %s", std::strerror (errno));
        dropShared();
        return false;
    }

    // Checked before anything is written, resizing included: a foreign object is left untouched.
    if (! objectIsPrivate (info, geteuid(), errorText, sizeof (errorText)))
    {
        dropShared();
        return false;
    }

    // Only ever grown. Other processes map the object, maybe more of it than this layout uses,
    // and shrinking it under them makes their next access to the lost pages a SIGBUS. An object
    // that already has its size cannot always be resized, so a failure only matters if the
    // object stays too small.
    if ((size_t) info.st_size < kBusBytes)
    {
        const int truncateErrno = ftruncate (fd, (off_t) kBusBytes) == 0 ? 0 : errno;
        if (fstat (fd, &info) != 0)
        {
            std::snprintf (errorText, sizeof (errorText), "fstat: %s", std::strerror (errno));
            dropShared();
            return false;
        }
        if ((size_t) info.st_size < kBusBytes)
        {
            std::snprintf (errorText, sizeof (errorText), "size %lld < %zu (ftruncate: %s)", (long long) info.st_size,
                           kBusBytes, truncateErrno != 0 ? std::strerror (truncateErrno) : "ok");
            dropShared();
            return false;
        }
    }

    // Only the bytes of this layout, whatever the object's size.
    void* address = mmap (nullptr, kBusBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
    {
        std::snprintf (errorText, sizeof (errorText), "mmap: %s", std::strerror (errno));
        dropShared();
        return false;
    }

    mapping = address;
    mappedLength = kBusBytes;
    mapped = true;
    slots = reinterpret_cast<BusSlot*> (static_cast<unsigned char*> (mapping) + kBusHeaderBytes);

    auto* h = header();
    uint32_t found = busstate::untouched;
    if (h->state.compare_exchange_strong (found, busstate::initialising, std::memory_order_acq_rel))
    {
        // A process that gave up waiting for a dead initialiser may already read the slots, so
        // they are cleared through their atomics rather than with memset.
        for (int i = 0; i < kBusSlots; ++i)
            zeroSlot (slots[i]);
        h->version.store (kBusLayoutVersion, std::memory_order_relaxed);
        h->slotCount.store ((uint32_t) kBusSlots, std::memory_order_relaxed);
        h->reserved.store (0, std::memory_order_relaxed);
        h->state.store (busstate::ready, std::memory_order_release);
        return true;
    }

    // Only an opener that is initialising right now is worth waiting for; no other state ever
    // turns into a ready one.
    for (int i = 0; i < kInitWaitPolls && found == busstate::initialising; ++i)
    {
        usleep (1000);
        found = h->state.load (std::memory_order_acquire);
    }

    if (! headerIsUsable (found, h->version.load (std::memory_order_relaxed),
                          h->slotCount.load (std::memory_order_relaxed), errorText, sizeof (errorText)))
    {
        dropShared();
        return false;
    }
    return true;
}

void SharedBus::dropShared() noexcept
{
    if (mapping != nullptr)
        munmap (mapping, mappedLength);
    mapping = nullptr;
    mappedLength = 0;
    mapped = false;
    if (fd >= 0)
        close (fd);
    fd = -1;
}

void SharedBus::fallBack() noexcept
{
    mapped = false;
    mapping = nullptr;
    mappedLength = 0;
    slots = reinterpret_cast<BusSlot*> (localBuf + kBusHeaderBytes);
    auto* h = header();
    h->version.store (kBusLayoutVersion, std::memory_order_relaxed);
    h->slotCount.store ((uint32_t) kBusSlots, std::memory_order_relaxed);
    h->state.store (busstate::ready, std::memory_order_release);
}

BusHeader* SharedBus::header() const noexcept
{
    return reinterpret_cast<BusHeader*> (reinterpret_cast<unsigned char*> (slots) - kBusHeaderBytes);
}

int SharedBus::claimSlot (uint32_t nowMs) noexcept
{
    // Free and owned go by bit 0 alone (ownsSlot); a claim leaves the byte a clean 1.
    int claimed = -1;
    for (int i = 0; i < kBusSlots && claimed < 0; ++i)
    {
        uint8_t seen = slots[i].inUse.load (std::memory_order_acquire);
        if (! ownsSlot (seen) && slots[i].inUse.compare_exchange_strong (seen, 1))
            claimed = i;
    }

    // Taking over goes through a free byte, so of two instances that both found the slot dead
    // only one gets it.
    for (int i = 0; i < kBusSlots && claimed < 0; ++i)
    {
        auto& s = slots[i];
        uint8_t seen = s.inUse.load (std::memory_order_acquire);
        if (! ownsSlot (seen))
            continue;
        if (! heartbeatAllowsTakeover (nowMs, s.heartbeat.load (std::memory_order_acquire)))
            continue;
        if (! s.inUse.compare_exchange_strong (seen, 0))
            continue;
        uint8_t expected = 0;
        if (s.inUse.compare_exchange_strong (expected, 1))
            claimed = i;
    }

    if (claimed < 0)
        return -1;

    // The reset runs as one more publication of the sequence lock. A reader may be inside this
    // slot right now (the previous owner's heartbeat can still be fresh), and resetting the
    // counter to 0 instead could hand it the value it started with and let it accept a copy
    // that is half the old payload and half the reset one.
    auto& s = slots[claimed];
    const uint32_t start = s.seq.load (std::memory_order_relaxed) & ~1u;
    s.seq.store (start + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    for (auto& c : s.name)
        c.store (0, std::memory_order_relaxed);
    s.priority.store (0.0f, std::memory_order_relaxed);
    for (auto& b : s.bands)
        b.store (kNothingDb, std::memory_order_relaxed);
    s.flags.store (0, std::memory_order_relaxed);
    s.amount.store (1.0f, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    s.seq.store (start + 2, std::memory_order_release);
    s.heartbeat.store ((int64_t) nowMs, std::memory_order_release);
    return claimed;
}

void SharedBus::releaseSlot (int slot) noexcept
{
    if (slot >= 0 && slot < kBusSlots)
        slots[slot].inUse.store (0);
}

void SharedBus::publish (int slot, const char* name, float priority, const float* bandsDb, uint32_t flags,
                         float amountFraction, uint32_t heartbeatMs) noexcept
{
    if (slot < 0 || slot >= kBusSlots || name == nullptr || bandsDb == nullptr)
        return;
    auto& s = slots[slot];
    // With one owner the counter is always even here. After a takeover the previous owner may
    // still publish into the slot too; rounding down keeps the counter from staying odd (and the
    // slot unreadable) when the two interleave.
    const uint32_t start = s.seq.load (std::memory_order_relaxed) & ~1u;
    s.seq.store (start + 1, std::memory_order_relaxed);
    // Every block publishes, so the writer's side costs no more than the reader needs: a reader
    // that sees any payload store below also sees the odd counter (this fence and the reader's
    // acquire fence), and one that sees the even counter sees the whole payload (its release).
    // On x86 neither costs an instruction, where a full fence costs a locked one each.
    std::atomic_thread_fence (std::memory_order_release);

    // Every block publishes: the name's bytes up to its end, then zeros, as two loops of known
    // length that the compiler can unroll (one test per byte costs more than the stores).
    const int length = (int) strnlen (name, kSlotNameBytes - 1);
    int i = 0;
#pragma GCC unroll 8
    for (; i < length; ++i)
        s.name[i].store (name[i], std::memory_order_relaxed);
#pragma GCC unroll 8
    for (; i < kSlotNameBytes; ++i)
        s.name[i].store (0, std::memory_order_relaxed);

    s.priority.store (priority, std::memory_order_relaxed);
#pragma GCC unroll 32
    for (int k = 0; k < kNumBands; ++k)
        s.bands[k].store (bandsDb[k], std::memory_order_relaxed);
    s.flags.store (flags, std::memory_order_relaxed);
    s.amount.store (amountFraction, std::memory_order_relaxed);

    s.seq.store (start + 2, std::memory_order_release);
    s.heartbeat.store ((int64_t) heartbeatMs, std::memory_order_release);
}

// The copy of readSlot and readLevels.
template <bool withNameAndCheck> bool SharedBus::readPayload (int slot, SlotSnapshot& out) const noexcept
{
    const auto copy = [&out] (const BusSlot& s)
    {
        out.priority = s.priority.load (std::memory_order_relaxed);
        // Unrolled: a loop of 32 single loads spends more on counting than on loading.
#pragma GCC unroll 32
        for (int k = 0; k < kNumBands; ++k)
            out.bands[k] = s.bands[k].load (std::memory_order_relaxed);
        if constexpr (withNameAndCheck)
            for (int i = 0; i < kSlotNameBytes; ++i)
                out.name[i] = s.name[i].load (std::memory_order_relaxed);
        out.flags = s.flags.load (std::memory_order_relaxed);
        out.amount = s.amount.load (std::memory_order_relaxed);
    };
    if (! readConsistent (slot, copy))
        return false;
    if constexpr (! withNameAndCheck)
        return true;
    out.name[kSlotNameBytes - 1] = 0;
    return payloadIsFinite (out);
}

bool SharedBus::readSlot (int slot, SlotSnapshot& out) const noexcept
{
    return readPayload<true> (slot, out);
}

bool SharedBus::readLevels (int slot, SlotSnapshot& out) const noexcept
{
    return readPayload<false> (slot, out);
}

} // namespace bw
