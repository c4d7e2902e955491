#pragma once

#include "model/Bands.h"
#include "model/InstanceName.h"

#include <cstdint>

// Plain copies of bus data that the editor hands to the displays; the displays never read bus
// memory themselves.

// One Track instance of the collision matrix.
struct MatrixTrack
{
    char name[bw::kSlotNameBytes]; // NUL-terminated, at most 63 bytes
    float bandsDb[bw::kNumBands];  // the instance's published band levels
};

// One listed instance of the bus health view.
struct InstanceRow
{
    int slot;
    char name[bw::kSlotNameBytes]; // NUL-terminated
    float priority;                // raw published priority
    uint32_t flags;                // bw::busflags
    int32_t ageMs;                 // since the last heartbeat, 0..3 600 000
    uint8_t isSelf;
    uint8_t isFresh;
};
