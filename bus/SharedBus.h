#pragma once

#include "common/CpuFeatures.h"
#include "model/Bands.h"
#include "model/InstanceName.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

namespace bw
{
// Wire layout of the instance bus (layout version 1). Every instance of every process on the
// computer maps the same 14352 bytes: a 16-byte header and 64 slots of 224 bytes, native byte
// order. Every field that several processes touch is an atomic, so concurrent access is defined.
inline constexpr int kBusSlots = 64;
inline constexpr size_t kBusHeaderBytes = 16;
inline constexpr size_t kBusSlotBytes = 224;
inline constexpr size_t kBusBytes = kBusHeaderBytes + kBusSlots * kBusSlotBytes;
inline constexpr uint32_t kBusLayoutVersion = 1;

// A slot is fresh while its heartbeat is at most this old; older than kTakeoverAfterMs, another
// instance may take it over when the bus is full.
inline constexpr int32_t kFreshMs = 1000;
inline constexpr int32_t kTakeoverAfterMs = 10000;

namespace busflags
{
inline constexpr uint32_t master = 1u << 0;
inline constexpr uint32_t mixOn = 1u << 1;
inline constexpr uint32_t priorityMode = 1u << 2;
inline constexpr uint32_t modeValid = 1u << 3;

// What an instance publishes about itself; modeValid says the mode bit is set on purpose.
inline constexpr uint32_t of (bool asMaster, bool withMix, bool inPriorityMode) noexcept
{
    return modeValid | (asMaster ? master : 0u) | (withMix ? mixOn : 0u) | (inPriorityMode ? priorityMode : 0u);
}
} // namespace busflags

namespace busstate
{
inline constexpr uint32_t untouched = 0;
inline constexpr uint32_t initialising = 1;
inline constexpr uint32_t ready = 2;
} // namespace busstate

struct BusHeader
{
    std::atomic<uint32_t> state; // busstate
    std::atomic<uint32_t> version;
    std::atomic<uint32_t> slotCount;
    std::atomic<uint32_t> reserved;
};

struct BusSlot
{
    std::atomic<uint32_t> seq;  // odd while the owner writes
    std::atomic<uint8_t> inUse; // bit 0: owned; the other bits carry no meaning (see ownsSlot)
    std::atomic<char> name[kSlotNameBytes];
    uint8_t padding0[3];
    std::atomic<float> priority;
    std::atomic<float> bands[kNumBands];
    std::atomic<uint32_t> flags;
    std::atomic<float> amount;
    uint8_t padding1[4];
    std::atomic<int64_t> heartbeat; // millisecond counter, zero-extended
};

static_assert (sizeof (BusHeader) == kBusHeaderBytes);
static_assert (sizeof (BusSlot) == kBusSlotBytes);
static_assert (offsetof (BusSlot, inUse) == 4);
static_assert (offsetof (BusSlot, name) == 5);
static_assert (offsetof (BusSlot, priority) == 72);
static_assert (offsetof (BusSlot, bands) == 76);
static_assert (offsetof (BusSlot, flags) == 204);
static_assert (offsetof (BusSlot, amount) == 208);
static_assert (offsetof (BusSlot, heartbeat) == 216);
static_assert (std::atomic<uint32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
               std::atomic<uint8_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free);

// A copy of a slot's payload: readSlot fills every field, readLevels all but the name. A read
// that fails may leave a torn mix of two publications behind, which must not be used.
struct SlotSnapshot
{
    float priority = 0.0f;
    float bands[kNumBands] = {};
    char name[kSlotNameBytes] = {};
    uint32_t flags = 0;
    float amount = 1.0f;
};

// Slots are written by other processes: a copy holding a non-finite priority, band level or
// amount is treated like a torn one, so it can never reach an instance's audio. Branch-free over
// the bands, because the peer scan checks up to 63 copies in every block that runs a frame.
inline bool payloadIsFinite (const SlotSnapshot& s) noexcept
{
    auto nonFinite = [] (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return (uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    };
    uint32_t any = nonFinite (s.priority) | nonFinite (s.amount);
    for (float b : s.bands)
        any |= nonFinite (b);
    return any == 0;
}

// Only bit 0 of a slot's in-use byte says that the slot is owned. The object outlives every
// process, so the other bits may hold anything a crashed or foreign writer left there; reading
// the whole byte would make such a slot neither free nor owned, and lost to every new instance.
inline bool ownsSlot (uint8_t inUse) noexcept
{
    return (inUse & 1u) != 0;
}

// Whether an opened bus object may be joined: it must belong to this user and grant nothing to
// group or others, or another account could read the track names and write levels (or garbage)
// into every instance. When not, whyNot gets the reason for the error text.
bool objectIsPrivate (const struct stat& info, uid_t user, char* whyNot, size_t whyNotBytes) noexcept;

// Whether a header found after the initialisation handshake may be used: a ready header of this
// layout, or one left half-initialised by an opener that died (used as found). A region in
// another layout, or holding garbage, is never written into. When not, whyNot gets the reason.
bool headerIsUsable (uint32_t state, uint32_t version, uint32_t slotCount, char* whyNot, size_t whyNotBytes) noexcept;

// Wrap-safe age of a heartbeat: the 32-bit difference now - heartbeat read as signed, so the
// counter's wrap after 49.7 days is harmless and a heartbeat slightly ahead of the reader's
// clock (published after the reader read it) counts as brand new.
inline int32_t heartbeatAgeMs (uint32_t nowMs, int64_t heartbeat) noexcept
{
    return (int32_t) (nowMs - (uint32_t) heartbeat);
}

// A heartbeat may be a little ahead of the reader (published after the reader read its clock),
// but never by seconds: one far "ahead" is really older than 2^31 ms (~24.8 days), so old that
// the 32-bit difference wrapped, and was left by an owner that died. Such a slot is not fresh,
// and beyond the takeover margin it may be taken over, instead of coming back as a ghost peer
// for another 24.8 days.
inline bool heartbeatIsFresh (uint32_t nowMs, int64_t heartbeat) noexcept
{
    const auto age = heartbeatAgeMs (nowMs, heartbeat);
    return age >= -kFreshMs && age <= kFreshMs;
}

inline bool heartbeatAllowsTakeover (uint32_t nowMs, int64_t heartbeat) noexcept
{
    const auto age = heartbeatAgeMs (nowMs, heartbeat);
    return age > kTakeoverAfterMs || age < -kTakeoverAfterMs;
}

// The bus object name: "/klvn-bw-b1", or KLVN_BW_BUS when that begins with '/' and is at most
// 30 bytes. Computed once per process.
const char* shmName();

// The instance bus: one per process, mapping the shared object (or a process-local fallback).
class SharedBus
{
public:
    static SharedBus& get();

    // Opens the named object; tests use this to open a bus of their own.
    explicit SharedBus (const char* objectName);
    ~SharedBus();

    SharedBus (const SharedBus&) = delete;
    SharedBus& operator= (const SharedBus&) = delete;

    // Claims a free slot, or takes over a stale one when all are owned. -1 when none.
    int claimSlot (uint32_t nowMs) noexcept;
    void releaseSlot (int slot) noexcept;

    // Owner only, once per audio block. name holds up to 64 bytes; at most 63 are copied.
    void publish (int slot, const char* name, float priority, const float* bandsDb, uint32_t flags,
                  float amountFraction, uint32_t heartbeatMs) noexcept;

    // Consistent copy of a slot's payload; false after three torn attempts or a bad index.
    bool readSlot (int slot, SlotSnapshot& out) const noexcept;

    // readSlot without the 64 name bytes (out.name is left alone) and without the finiteness
    // check, which the caller must make with payloadIsFinite: the baseline build of the peer scan
    // reads up to 63 slots in every block that runs a frame, never needs the names, and checks
    // each copy one peer later, once the stores of the copy have drained.
    bool readLevels (int slot, SlotSnapshot& out) const noexcept;

    // The sequence-counter read that every copy of a slot goes through: copy (slot) takes what
    // the caller keeps, and the copy counts (true) only if the counter was even before it and
    // unchanged after it; at most three attempts. A copy that does not count may hold a torn mix
    // of two publications. Inline, so that the peer scan's loop can keep its copies in registers.
    template <class Copy> BW_INLINE_INTO_BOTH bool readConsistent (int slot, Copy&& copy) const noexcept
    {
        if (slot < 0 || slot >= kBusSlots)
            return false;
        const BusSlot& s = slots[slot];
        for (int attempt = 0; attempt < kReadAttempts; ++attempt)
        {
            const uint32_t before = s.seq.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            copy (s);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (s.seq.load (std::memory_order_relaxed) == before)
                return true;
        }
        return false;
    }

    bool isInUse (int slot) const noexcept
    {
        return slot >= 0 && slot < kBusSlots && ownsSlot (slots[slot].inUse.load (std::memory_order_acquire));
    }

    int64_t heartbeat (int slot) const noexcept
    {
        return slot >= 0 && slot < kBusSlots ? slots[slot].heartbeat.load (std::memory_order_acquire) : 0;
    }

    // Asks for every slot's lines to be brought into the cache, ahead of a scan: the slots of
    // instances on other cores were last written there, and each of the four or five lines of a
    // slot is a fetch from another core's cache.
    void prefetchSlots() const noexcept
    {
        const auto* bytes = reinterpret_cast<const char*> (slots);
        for (size_t at = 0; at < sizeof (BusSlot) * kBusSlots; at += 64)
            __builtin_prefetch (bytes + at, 0, 3);
    }

    // In use and heartbeat at most kFreshMs old (wrap-safe).
    bool isFresh (int slot, uint32_t nowMs) const noexcept
    {
        return isInUse (slot) && heartbeatIsFresh (nowMs, heartbeat (slot));
    }

    BusSlot* slots = nullptr;
    void* mapping = nullptr;
    size_t mappedLength = 0;
    int fd = -1;
    bool mapped = false;
    char errorText[128] = "-";

private:
    static constexpr int kReadAttempts = 3;
    template <bool withNameAndCheck> bool readPayload (int slot, SlotSnapshot& out) const noexcept;
    bool openShared (const char* objectName) noexcept;
    void dropShared() noexcept;
    void fallBack() noexcept;
    BusHeader* header() const noexcept;
    alignas (64) unsigned char localBuf[kBusBytes] = {};
};
} // namespace bw
