#pragma once

#include "support/PeerSlots.h"

#include <cstdint>

namespace bw::bench
{
// Tracks on the bus without processors behind them: claimed slots with published band levels,
// all stamped with one heartbeat. Readers that use that time as "now" see them fresh for as
// long as they like, so a benchmark can scan them without a clock running out. Released again
// on destruction.
class BusPeers
{
public:
    BusPeers (SharedBus& bus, int count, uint32_t heartbeatMs);

    int size() const noexcept { return (int) peers.slots().size(); }
    int slotAt (int index) const noexcept { return peers.slots()[(size_t) index]; }

private:
    support::PeerSlots peers;
};
} // namespace bw::bench
