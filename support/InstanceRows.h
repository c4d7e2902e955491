#pragma once

#include "ui/DisplayTypes.h"

#include <cstring>

namespace bw::support
{
// A bus panel row with these fields and zero bytes everywhere else, padding and the rest of the
// name included, so rows built alike are alike byte for byte.
inline InstanceRow makeInstanceRow (int slot, const char* name, float priority, uint32_t flags, int32_t ageMs,
                                    bool self, bool fresh)
{
    InstanceRow row;
    std::memset (&row, 0, sizeof (row));
    row.slot = slot;
    std::strncpy (row.name, name, sizeof (row.name) - 1);
    row.priority = priority;
    row.flags = flags;
    row.ageMs = ageMs;
    row.isSelf = self ? 1 : 0;
    row.isFresh = fresh ? 1 : 0;
    return row;
}
} // namespace bw::support
