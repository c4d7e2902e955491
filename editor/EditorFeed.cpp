/*
 * Turns the slots of the shared bus into plain records that the displays can draw. Both collectors
 * filter on slot state first and only then take a snapshot, so their output is packed from index 0
 * while the slots behind it may have gaps. The row comparison and the peer count work on finished
 * rows and never touch the bus.
 */
#include "editor/EditorFeed.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

namespace bw::ui
{
int collectMatrixTracks (const bw::SharedBus& bus, int ownSlot, uint32_t nowMs, MatrixTrack* out, int capacity) noexcept
{
    int count = 0;
    for (int slot = 0; slot < bw::kBusSlots && count < capacity; ++slot)
    {
        if (slot == ownSlot || ! bus.isFresh (slot, nowMs))
            continue;

        bw::SlotSnapshot snapshot;
        // The flags are looked at only after a successful read; a failed one drops the slot for
        // this pass.
        if (! bus.readSlot (slot, snapshot) || (snapshot.flags & bw::busflags::master) != 0)
            continue;

        auto& track = out[count++];
        std::memcpy (track.name, snapshot.name, sizeof (track.name));
        // The copy takes the full field width, so the last byte is forced to zero to end an
        // overlong name.
        track.name[sizeof (track.name) - 1] = 0;
        std::memcpy (track.bandsDb, snapshot.bands, sizeof (track.bandsDb));
    }
    return count;
}

int collectInstanceRows (const bw::SharedBus& bus, int ownSlot, const char* ownName, uint32_t nowMs,
                         InstanceRow* out) noexcept
{
    int count = 0;
    for (int slot = 0; slot < bw::kBusSlots; ++slot)
    {
        if (! bus.isInUse (slot))
            continue;

        const bool self = slot == ownSlot;
        const bool fresh = bus.isFresh (slot, nowMs);
        if (! fresh && ! self)
            continue;

        auto& row = out[count++];
        std::memset (&row, 0, sizeof (row));
        row.slot = slot;
        row.isSelf = self ? 1 : 0;
        row.isFresh = fresh ? 1 : 0;
        // A negative age is held at 0, and 4000000 ms would show as 3600000.
        row.ageMs = std::clamp (bw::heartbeatAgeMs (nowMs, bus.heartbeat (slot)), (int32_t) 0, kMaxRowAgeMs);

        bw::SlotSnapshot snapshot;
        const bool readable = bus.readSlot (slot, snapshot);
        if (readable)
        {
            std::memcpy (row.name, snapshot.name, sizeof (row.name));
            row.priority = snapshot.priority;
            row.flags = snapshot.flags;
        }
        // The own slot is blank from its claim until the host runs the first audio block; the
        // own name is known all along.
        if (self && ownName != nullptr && (! readable || snapshot.name[0] == 0))
            std::memcpy (row.name, ownName, sizeof (row.name));
        row.name[sizeof (row.name) - 1] = 0;
    }
    return count;
}

bool rowLooksTheSame (const InstanceRow& a, const InstanceRow& b) noexcept
{
    // Ages of 1230 and 1290 ms both divide to 12 and count as equal, 1299 and 1300 do not. The
    // name comparison stops at the terminator, so bytes behind it cannot cause a difference.
    return a.slot == b.slot && std::strncmp (a.name, b.name, sizeof (a.name)) == 0 && a.flags == b.flags &&
           juce::roundToInt (a.priority) == juce::roundToInt (b.priority) && a.ageMs / 100 == b.ageMs / 100 &&
           a.isSelf == b.isSelf && a.isFresh == b.isFresh;
}

int countFreshPeers (const InstanceRow* rows, int rowCount) noexcept
{
    int n = 0;
    for (int i = 0; i < rowCount; ++i)
        n += (rows[i].isFresh != 0 && rows[i].isSelf == 0) ? 1 : 0;
    return n;
}
} // namespace bw::ui
