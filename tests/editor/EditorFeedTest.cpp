/*
 * Pins down when two bus rows count as looking the same, judged by what is drawn and not by raw
 * field values. One test changes a single field of a reference row at a time, the other compares
 * pairs that would collide if their fields were joined into one text.
 */
#include "editor/EditorFeed.h"
#include "support/InstanceRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace bw::ui;
using bw::support::makeInstanceRow;

TEST (BusHealthRows, LookTheSameOnlyWhileEverythingTheViewDrawsIsTheSame)
{
    struct Case
    {
        const char* what;
        std::function<void (InstanceRow&)> change;
        bool same;
    };
    // Age is cut to tenths of a second: 250 and 299 ms both give 2, while 300 gives 3. Priority is
    // rounded: 7.4 and 6.6 both give 7, while 7.6 gives 8. Only the name up to its terminator
    // counts, so a stray byte at index 40 makes no difference.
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
    // Both booleans start as true so that clearing either one is a real change.
    const auto shown = makeInstanceRow (3, "Kick", 7.4f, 9, 250, true, true);
    for (const auto& c : cases)
    {
        auto row = shown;
        c.change (row);
        EXPECT_EQ (rowLooksTheSame (shown, row), c.same) << c.what;
        // The comparison must not depend on which row is the shown one and which is new.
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
    // The last pair relies on age in tenths: priority 1 with 1000 ms gives "1" and "10", priority
    // 11 with 0 ms gives "11" and "0", both "110" when joined.
    const Case cases[] = {
        { "slot and name", makeInstanceRow (1, "2Kick", 5.0f, 9, 0, false, true),
          makeInstanceRow (12, "Kick", 5.0f, 9, 0, false, true) },
        { "name and flags", makeInstanceRow (3, "Kick1", 5.0f, 2, 0, false, true),
          makeInstanceRow (3, "Kick", 5.0f, 12, 0, false, true) },
        { "flags and priority", makeInstanceRow (3, "Kick", 23.0f, 1, 0, false, true),
          makeInstanceRow (3, "Kick", 3.0f, 12, 0, false, true) },
        { "priority and age", makeInstanceRow (3, "Kick", 1.0f, 9, 1000, false, false),
          makeInstanceRow (3, "Kick", 11.0f, 9, 0, false, false) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (rowLooksTheSame (c.a, c.b)) << c.what;
}
