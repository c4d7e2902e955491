#pragma once

#include "bus/SharedBus.h"
#include "tests/bus/RawRegion.h"
#include "tests/support/TestEnvironment.h"

#include <string>

namespace bw::test
{
// Another process of the user on this test process's bus, writing its own mapping of the object
// by hand: it takes a free slot, publishes a plain Track there and puts its name bytes into the
// 64-byte field as they are, all 64 of them without a terminating zero if it likes. Our writer
// cuts names at 63 bytes and between characters; nothing makes a foreign one do so. The slot is
// cleared and freed again on destruction.
class ForeignPeer
{
public:
    ForeignPeer (const std::string& nameBytes, uint32_t heartbeatMs) : name (nameBytes)
    {
        for (int i = 0; i < kBusSlots && slot < 0; ++i)
            if (region.ok() && ! ownsSlot (region.slot (i).inUse.load()))
                slot = i;
        if (slot < 0)
            return;
        region.slot (slot).inUse.store (1);
        publish (heartbeatMs);
    }

    ~ForeignPeer()
    {
        if (slot < 0)
            return;
        auto& s = region.slot (slot);
        for (auto& c : s.name)
            c.store (0);
        s.heartbeat.store (0);
        s.inUse.store (0);
    }

    ForeignPeer (const ForeignPeer&) = delete;
    ForeignPeer& operator= (const ForeignPeer&) = delete;

    void publish (uint32_t heartbeatMs)
    {
        if (slot < 0)
            return;
        auto& s = region.slot (slot);
        const uint32_t start = s.seq.load() & ~1u;
        s.seq.store (start + 1);
        for (size_t i = 0; i < (size_t) kSlotNameBytes; ++i)
            s.name[i].store (i < name.size() ? name[i] : 0);
        s.priority.store (5.0f);
        for (auto& b : s.bands)
            b.store (-20.0f);
        s.flags.store (busflags::modeValid);
        s.amount.store (1.0f);
        s.seq.store (start + 2);
        s.heartbeat.store ((int64_t) heartbeatMs);
    }

    int slot = -1; // -1 when the bus had no free slot

private:
    RawRegion region{ busName() };
    std::string name;
};
} // namespace bw::test
