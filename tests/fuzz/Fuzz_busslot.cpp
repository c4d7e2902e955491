// A peer slot whose 224 bytes are arbitrary, as another process could leave it: the processor
// runs blocks against it and its audio stays finite.
//
// An input of at least 241 bytes also carries a 16-byte header (bytes 224..239): a bus object of
// its own gets that header and the slot's bytes in all 64 slots, and is opened. An opener either
// refuses it for the local bus, leaving the object as it was, or joins it and can still claim
// slot 0 once every heartbeat is more than 10 s old, whatever the in-use bytes hold.
#include "bus/SharedBus.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr size_t kWithHeaderBytes = bw::kBusSlotBytes + bw::kBusHeaderBytes + 1;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

void peerSlotKeepsAudioFinite (const uint8_t* data, size_t size)
{
    auto& p = bw::fuzz::processor();
    auto& bus = bw::SharedBus::get();
    const int peer = p.getOwnSlot() == 0 ? 1 : 0;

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
}

void leftoverObjectIsRefusedOrStillHandsOutASlot (const uint8_t* data)
{
    // Of this process alone: the workers of a campaign share the bus name of the environment, and
    // one worker's object must not be replaced under another's opener.
    const std::string name = "/bwf-h-" + std::to_string (getpid());
    shm_unlink (name.c_str());
    const int fd = shm_open (name.c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0 || ftruncate (fd, (off_t) bw::kBusBytes) != 0)
        fail ("cannot set up the object");
    void* address = mmap (nullptr, bw::kBusBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close (fd);
    if (address == MAP_FAILED)
        fail ("cannot map the object");
    auto* bytes = static_cast<unsigned char*> (address);

    std::memcpy (bytes, data + bw::kBusSlotBytes, bw::kBusHeaderBytes);
    auto* header = reinterpret_cast<bw::BusHeader*> (bytes);
    // An opener waits a second for one that is initialising; that wait is not what this checks.
    if (header->state.load() == bw::busstate::initialising)
        header->state.store (bw::busstate::ready);
    for (int i = 0; i < bw::kBusSlots; ++i)
        std::memcpy (bytes + bw::kBusHeaderBytes + (size_t) i * bw::kBusSlotBytes, data, bw::kBusSlotBytes);
    uint8_t before[bw::kBusBytes];
    std::memcpy (before, bytes, sizeof (before));

    int64_t heartbeat = 0;
    std::memcpy (&heartbeat, data + offsetof (bw::BusSlot, heartbeat), sizeof (heartbeat));
    const uint32_t deadForTenSeconds = (uint32_t) heartbeat + (uint32_t) bw::kTakeoverAfterMs + 1;
    {
        bw::SharedBus bus (name.c_str());
        if (! bus.mapped &&
            (std::strcmp (bus.errorText, "-") == 0 || std::memcmp (before, bytes, sizeof (before)) != 0))
            fail ("refused object without a reason, or written into");
        if (bus.claimSlot (deadForTenSeconds) != 0)
            fail ("no slot");
        bw::SlotSnapshot copy;
        if (! bus.readSlot (0, copy) || copy.name[0] != 0 || copy.priority != 0.0f || copy.amount != 1.0f ||
            copy.bands[0] != bw::kNothingDb || bus.slots[0].inUse.load() != 1)
            fail ("claimed slot not reset");
    }
    munmap (address, bw::kBusBytes);
    shm_unlink (name.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < bw::kBusSlotBytes)
        return 0;
    peerSlotKeepsAudioFinite (data, size);
    if (size >= kWithHeaderBytes)
        leftoverObjectIsRefusedOrStillHandsOutASlot (data);
    return 0;
}
