// A peer slot whose 224 bytes are arbitrary, as another process could leave it: the processor
// runs blocks against it and its audio stays finite.
#include "bus/SharedBus.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < bw::kBusSlotBytes)
        return 0;
    auto& p = bw::fuzz::processor();
    auto& bus = bw::SharedBus::get();
    const int peer = p.ownSlot == 0 ? 1 : 0;

    // Raw bytes straight into the mapping, as a foreign writer would; then make the slot look
    // owned and fresh so the scan reads it (the in-use byte and heartbeat stay arbitrary when
    // the input's last byte asks for it).
    auto* raw = reinterpret_cast<unsigned char*> (&bus.slots[peer]);
    std::memcpy (raw, data, bw::kBusSlotBytes);
    if ((data[size - 1] & 1) == 0)
    {
        bus.slots[peer].inUse.store (1);
        bus.slots[peer].heartbeat.store ((int64_t) juce::Time::getMillisecondCounter());
    }
    bw::fuzz::requireFiniteAudio (p, 2);
    return 0;
}
