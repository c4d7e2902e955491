/*
 * Fills bus slots with made-up peers whose levels are drawn from a fixed starting state, so they
 * repeat between runs.
 */
#include "bench/BusPeers.h"

#include <cstdio>

namespace bw::bench
{
BusPeers::BusPeers (SharedBus& bus, int count, uint32_t heartbeatMs) : peers (bus)
{
    uint32_t state = 777u;
    const auto uniform = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // From 0 to just under 1, so 11 times it truncates to 0 to 10.
        return (float) (state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i)
    {
        const int slot = peers.claim (heartbeatMs);
        // A failed claim ends the loop early, so size() can be below count.
        if (slot < 0)
            break;
        float bands[kNumBands];
        for (auto& b : bands)
            b = -70.0f + 60.0f * uniform();
        char name[kSlotNameBytes];
        std::snprintf (name, sizeof (name), "Peer %d", i);
        peers.publish (slot, name, heartbeatMs, (float) (int) (11.0f * uniform()), bands,
                       busflags::modeValid | busflags::mixOn);
    }
}
} // namespace bw::bench
