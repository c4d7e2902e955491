#pragma once

#include "bus/SharedBus.h"

#include <cstdint>
#include <vector>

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
    ~BusPeers();

    BusPeers (const BusPeers&) = delete;
    BusPeers& operator= (const BusPeers&) = delete;

    int size() const noexcept { return (int) slots.size(); }
    int slotAt (int index) const noexcept { return slots[(size_t) index]; }

private:
    SharedBus& bus;
    std::vector<int> slots;
};

// A millisecond counter that stands still, for processors that read such peers.
uint32_t frozenClock() noexcept;
void freezeClockAt (uint32_t nowMs) noexcept;
} // namespace bw::bench
