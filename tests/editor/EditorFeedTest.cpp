#include "editor/EditorFeed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace bw::ui;

namespace
{
InstanceRow makeRow (int slot, const char* name, uint32_t flags, float priority, int32_t ageMs, bool fresh,
                     bool self = false)
{
    InstanceRow row;
    std::memset (&row, 0, sizeof (row));
    row.slot = slot;
    std::strncpy (row.name, name, sizeof (row.name) - 1);
    row.flags = flags;
    row.priority = priority;
    row.ageMs = ageMs;
    row.isFresh = fresh ? 1 : 0;
    row.isSelf = self ? 1 : 0;
    return row;
}
} // namespace

TEST (BusHealthRows, LookTheSameOnlyWhileEverythingTheViewDrawsIsTheSame)
{
    struct Case
    {
        const char* what;
        std::function<void (InstanceRow&)> change;
        bool same;
    };
    const Case cases[] = {
        { "nothing", [] (InstanceRow&) {}, true },
        { "age within the same tenth of a second", [] (InstanceRow& r) { r.ageMs = 299; }, true },
        { "age in the next tenth", [] (InstanceRow& r) { r.ageMs = 300; }, false },
        { "priority rounding to the same", [] (InstanceRow& r) { r.priority = 6.6f; }, true },
        { "priority rounding to another", [] (InstanceRow& r) { r.priority = 7.6f; }, false },
        { "slot", [] (InstanceRow& r) { r.slot = 4; }, false },
        { "name", [] (InstanceRow& r) { std::strcpy (r.name, "Kick 2"); }, false },
        { "bytes after the name's end", [] (InstanceRow& r) { r.name[40] = 'x'; }, true },
        { "flags", [] (InstanceRow& r) { r.flags ^= 4; }, false },
        { "freshness", [] (InstanceRow& r) { r.isFresh = 0; }, false },
        { "own row", [] (InstanceRow& r) { r.isSelf = 0; }, false },
    };
    const auto shown = makeRow (3, "Kick", 9, 7.4f, 250, true, true);
    for (const auto& c : cases)
    {
        auto row = shown;
        c.change (row);
        EXPECT_EQ (rowLooksTheSame (shown, row), c.same) << c.what;
        EXPECT_EQ (rowLooksTheSame (row, shown), c.same) << c.what;
    }
}

TEST (BusHealthRows, RowsWhoseFieldsRunTogetherAreToldApart)
{
    // Written one after the other without separators, each pair gives the same text: "12Kick…",
    // "Kick12…", "…123…" and "…1100".
    struct Case
    {
        const char* what;
        InstanceRow a, b;
    };
    const Case cases[] = {
        { "slot and name", makeRow (1, "2Kick", 9, 5.0f, 0, true), makeRow (12, "Kick", 9, 5.0f, 0, true) },
        { "name and flags", makeRow (3, "Kick1", 2, 5.0f, 0, true), makeRow (3, "Kick", 12, 5.0f, 0, true) },
        { "flags and priority", makeRow (3, "Kick", 1, 23.0f, 0, true), makeRow (3, "Kick", 12, 3.0f, 0, true) },
        { "priority and age", makeRow (3, "Kick", 9, 1.0f, 1000, false), makeRow (3, "Kick", 9, 11.0f, 0, false) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (rowLooksTheSame (c.a, c.b)) << c.what;
}
