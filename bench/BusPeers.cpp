#include "bench/BusPeers.h"

#include <atomic>
#include <cstdio>

namespace bw::bench
{
namespace
{
std::atomic<uint32_t> frozenNowMs{ 0 };
} // namespace

uint32_t frozenClock() noexcept
{
    return frozenNowMs.load (std::memory_order_relaxed);
}

void freezeClockAt (uint32_t nowMs) noexcept
{
    frozenNowMs.store (nowMs, std::memory_order_relaxed);
}

BusPeers::BusPeers (SharedBus& busToUse, int count, uint32_t heartbeatMs) : bus (busToUse)
{
    uint32_t state = 777u;
    const auto uniform = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i)
    {
        const int slot = bus.claimSlot (heartbeatMs);
        if (slot < 0)
            break;
        slots.push_back (slot);
        float bands[kNumBands];
        for (auto& b : bands)
            b = -70.0f + 60.0f * uniform();
        char name[kSlotNameBytes];
        std::snprintf (name, sizeof (name), "Peer %d", i);
        bus.publish (slot, name, (float) (int) (11.0f * uniform()), bands, busflags::modeValid | busflags::mixOn, 1.0f,
                     heartbeatMs);
    }
}

BusPeers::~BusPeers()
{
    for (const int slot : slots)
        bus.releaseSlot (slot);
}
} // namespace bw::bench
