/*
 * Claims real slots on the bus it is given and keeps their numbers in held, so that release and
 * the destructor give back only slots taken through this object.
 */
#include "support/PeerSlots.h"

#include <algorithm>

namespace bw::support
{
PeerSlots::PeerSlots (SharedBus& busToUse) : bus (busToUse) {}

PeerSlots::~PeerSlots()
{
    for (const int slot : held)
        bus.releaseSlot (slot);
}

int PeerSlots::claim (uint32_t nowMs)
{
    const int slot = bus.claimSlot (nowMs);
    if (slot >= 0)
        held.push_back (slot);
    return slot;
}

void PeerSlots::fill (uint32_t nowMs)
{
    // Stops at the first -1; by then claim has recorded every slot it was given.
    while (claim (nowMs) >= 0)
    {
    }
}

void PeerSlots::release (int slot)
{
    const auto it = std::find (held.begin(), held.end(), slot);
    // A slot not in held may belong to someone else, so the bus is left untouched; a second
    // release of the same slot ends here too.
    if (it == held.end())
        return;
    bus.releaseSlot (slot);
    held.erase (it);
}

void PeerSlots::publish (int slot, const char* name, uint32_t heartbeatMs, float priority, float bandDb, uint32_t flags)
{
    float bands[kNumBands];
    std::fill (std::begin (bands), std::end (bands), bandDb);
    publish (slot, name, heartbeatMs, priority, bands, flags);
}

void PeerSlots::publish (int slot, const char* name, uint32_t heartbeatMs, float priority, const float* bandsDb,
                         uint32_t flags)
{
    bus.publish (slot, name, priority, bandsDb, flags, 1.0f, heartbeatMs);
}
} // namespace bw::support
