#pragma once

#include "bus/SharedBus.h"

#include <cstdint>
#include <vector>

namespace bw::support
{
// Other instances on a bus as far as the bus can tell, with no processors behind them: slots
// claimed from it that publish when told to. Every slot still held is released on destruction.
class PeerSlots
{
public:
    explicit PeerSlots (SharedBus& bus = SharedBus::get());
    ~PeerSlots();

    PeerSlots (const PeerSlots&) = delete;
    PeerSlots& operator= (const PeerSlots&) = delete;

    // A slot taken as an instance takes one at nowMs; -1 when the bus has none left.
    int claim (uint32_t nowMs);
    // Every slot that is still free, as a full session (or the dead instances of a crashed host)
    // holds them.
    void fill (uint32_t nowMs);
    // The instance on that slot goes away.
    void release (int slot);

    // A Track instance with the same level in every band, at an amount of 100 %.
    void publish (int slot, const char* name, uint32_t heartbeatMs, float priority = 5.0f, float bandDb = -60.0f,
                  uint32_t flags = busflags::modeValid);
    // The same with a level of its own in each band.
    void publish (int slot, const char* name, uint32_t heartbeatMs, float priority, const float* bandsDb,
                  uint32_t flags);

    // The slots held, in the order they were claimed.
    const std::vector<int>& slots() const noexcept { return held; }

private:
    SharedBus& bus;
    std::vector<int> held;
};
} // namespace bw::support
