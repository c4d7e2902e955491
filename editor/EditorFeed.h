#pragma once

#include "bus/SharedBus.h"
#include "ui/DisplayTypes.h"

#include <cstdint>

namespace bw::ui
{
// What the refresh timer copies out of the bus for the two bus displays. Both walk the slots in
// index order into caller-owned fixed buffers; nothing here allocates or locks, and slot
// contents are only read through readSlot's sequence-counter protocol.

// The Track instances of the collision matrix: fresh, readable slots other than the own one
// whose publisher is not a Master, at most `capacity` of them. Returns how many were written.
int collectMatrixTracks (const bw::SharedBus& bus, int ownSlot, uint32_t nowMs, MatrixTrack* out,
                         int capacity) noexcept;

// The rows of the bus health view: every fresh slot, and the own slot even when its heartbeat
// is stale (the audio stopped). An unreadable slot still gets a row, with an empty name and
// zero priority and flags; the own slot shows `ownName` (64 bytes) when it cannot be read or has
// not been published yet. Returns the number of rows written into `out` (room for kBusSlots).
int collectInstanceRows (const bw::SharedBus& bus, int ownSlot, const char* ownName, uint32_t nowMs,
                         InstanceRow* out) noexcept;

// Rows that are live peers: fresh and not this instance.
int countFreshPeers (const InstanceRow* rows, int rowCount) noexcept;

// Whether two rows look the same in the bus health view, field by field: ages at 0.1 s
// resolution and priorities rounded, as the view shows them. The refresh timer repaints the view
// only when a row (or its count, or the status above them) differs from what it shows.
bool rowLooksTheSame (const InstanceRow& a, const InstanceRow& b) noexcept;

// Longest age a row shows; older heartbeats are held at this value.
inline constexpr int32_t kMaxRowAgeMs = 3600000;
} // namespace bw::ui
