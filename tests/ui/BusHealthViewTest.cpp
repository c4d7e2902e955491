/*
 * Checks the display that lists the instances on the shared bus: its texts, its row geometry, its
 * hover state and its painted pixels. Most cases set the view's public fields directly, usually
 * through fill(), and then ask its text and geometry functions or render it offscreen. Row
 * positions depend on both scale and busMapped, because an unmapped bus gets a taller status strip
 * that pushes the rows down. The pixel tests therefore repeat the layout numbers for scale 1: rows
 * from y 58 when mapped, from y 72 when not. The expected texts are the German ones the user sees,
 * so a changed wording has to be changed here too.
 */
#include "ui/BusHealthView.h"
#include "support/InstanceRows.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace bw::ui;
using bw::support::makeInstanceRow;
using bw::test::mouseEventAt;
using bw::test::nearColour;
namespace flags = bw::busflags;

namespace
{
// A mapped bus with n fresh rows, the own one at index `self`.
void fill (BusHealthView& v, int n, int self = 0)
{
    // Row i also gets slot i, so `self` serves both as row index and as ownSlot. Nothing checks n
    // against the length of rows.
    v.busMapped = true;
    v.hostPid = 4711;
    v.ownSlot = self;
    for (int i = 0; i < n; ++i)
        v.rows[i] =
            makeInstanceRow (i, ("Spur " + std::to_string (i)).c_str(), 5.0f, flags::modeValid, 10, i == self, true);
    v.rowCount = n;
}

// At scale 1 and mapped, rows start at y 58 and are 16 px high: a height of 66 + 16 k holds k rows.
int heightForRows (int k)
{
    // The 66 are the 58 px above the rows plus 8 px below them. For k = 5 the height is 146 and
    // the fifth row ends at 138.
    return 66 + 16 * k;
}
} // namespace

TEST (BusHealthView, StartsWithoutRowsOrSlot)
{
    BusHealthView view;
    EXPECT_FALSE (view.busMapped);
    EXPECT_EQ (view.ownSlot, -1);
    EXPECT_EQ (view.rowCount, 0);
    // Slot -1 and an empty name mark an unused row; the first and the 64th entry are looked at.
    EXPECT_EQ (view.rows[0].slot, -1);
    EXPECT_EQ (view.rows[63].slot, -1);
    EXPECT_EQ (view.rows[63].name[0], 0);
    EXPECT_EQ (view.hoverRow, -1);
}

TEST (BusHealthView, RowIndexUnderAPoint)
{
    struct Case
    {
        float scale;
        bool mapped;
        int y;
        int index;
    };
    // No row is filled in, so rowIndexAt is pure geometry and does not stop at rowCount: at y 300
    // it gives (300 - 58) / 16 = 15. Each start of the rows is tested with the pixel before it,
    // which must give -1 and not round up to row 0. Unmapped, the rows begin 14 px lower at scale
    // 1, at 72.
    const Case cases[] = {
        { 1.0f, true, 57, -1 },
        { 1.0f, true, 58, 0 },
        { 1.0f, true, 73, 0 },
        { 1.0f, true, 74, 1 },
        { 1.0f, true, 300, 15 },
        { 1.0f, false, 71, -1 },
        { 1.0f, false, 72, 0 },
        { 1.0f, false, 88, 1 },
        // 1.8: 14 + 29 + 7 + 25 + 29 = 104, rows 29 px.
        { 1.8f, true, 103, -1 },
        { 1.8f, true, 104, 0 },
        { 1.8f, true, 133, 1 },
        // 1.8 unmapped: the status strip is R(54) = 54.
        { 1.8f, false, 128, -1 },
        { 1.8f, false, 129, 0 },
        // Rows under 2 px fall back to 1 px steps instead of dividing by zero.
        { 0.05f, true, 2, -1 },
        { 0.05f, true, 3, 0 },
        { 0.05f, true, 10, 7 },
    };
    for (const auto& c : cases)
    {
        BusHealthView view;
        view.scale = c.scale;
        view.busMapped = c.mapped;
        EXPECT_EQ (view.rowIndexAt (c.y), c.index)
            << "scale " << c.scale << (c.mapped ? " mapped" : " local") << " y " << c.y;
    }
}

TEST (BusHealthView, StatusLineCountsFreshInstances)
{
    struct Case
    {
        int fresh, stale;
        const char* expected;
    };
    const Case cases[] = {
        { 0, 1, "Bus: shm ✓ · 0 Instanzen · PID 4711" },   { 1, 0, "Bus: shm ✓ · 1 Instanz · PID 4711" },
        { 1, 3, "Bus: shm ✓ · 1 Instanz · PID 4711" },     { 2, 0, "Bus: shm ✓ · 2 Instanzen · PID 4711" },
        { 12, 1, "Bus: shm ✓ · 12 Instanzen · PID 4711" },
    };
    for (const auto& c : cases)
    {
        BusHealthView view;
        fill (view, c.fresh + c.stale);
        // The stale rows are the tail of the filled ones. With 1 fresh and 3 stale, rows 1 to 3
        // lose the flag and the text says "1 Instanz", although rowCount is 4.
        for (int i = c.fresh; i < c.fresh + c.stale; ++i)
            view.rows[i].isFresh = 0;
        EXPECT_EQ (view.statusText(), juce::String::fromUTF8 (c.expected)) << c.fresh << " fresh";
    }

    BusHealthView local;
    // busMapped is false by default, so the error alone is enough to get the local text.
    local.busError = "shm_open: Permission denied";
    EXPECT_EQ (local.statusText(), juce::String::fromUTF8 ("⚠ Bus: lokal · shm_open: Permission denied"));
}

TEST (BusHealthView, ModeBadges)
{
    struct Case
    {
        uint32_t f;
        float priority;
        const char* expected;
    };
    // The master flag wins with or without modeValid. Without modeValid the priorityMode bit is
    // ignored and the badge falls back to "p" and the rounded priority, so 3.2 gives "p3" and not
    // "PRIO 3". The mixOn bit changes nothing.
    const Case cases[] = {
        { flags::master | flags::modeValid, 5.0f, "MASTER" },
        { flags::master, 5.0f, "MASTER" },
        { flags::modeValid, 5.0f, "AUTO" },
        { flags::modeValid | flags::priorityMode, 7.4f, "PRIO 7" },
        { flags::modeValid | flags::priorityMode | flags::mixOn, 9.6f, "PRIO 10" },
        { 0, 5.0f, "p5" },
        { flags::priorityMode, 3.2f, "p3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BusHealthView::modeBadgeText (makeInstanceRow (0, "x", c.priority, c.f, 0, false, true)),
                   juce::String (c.expected))
            << "flags " << c.f;
}

TEST (BusHealthView, RowTooltipsGiveTheDetails)
{
    struct Case
    {
        InstanceRow row;
        const char* expected;
    };
    // The hint about missing audio needs a row that is both the own one and stale: slot 3 with
    // 48200 ms has it, the stale slot 9 of another instance does not. Ages are rounded to two
    // decimals, so 999 ms reads 1.00 s, and priority 4.6 reads 5.
    const Case cases[] = {
        { makeInstanceRow (3, "Bass", 7.0f, flags::modeValid | flags::priorityMode, 1234, true, true),
          "Diese Instanz · Slot 3 · Track · Priorität 7 · Modus Prio · zuletzt gesehen vor 1.23 s" },
        { makeInstanceRow (3, "Bass", 7.0f, flags::modeValid, 48200, true, false),
          "Diese Instanz · Slot 3 · Track · Priorität 7 · Modus Auto · zuletzt gesehen vor 48.20 s – verarbeitet "
          "gerade "
          "kein Audio (Transport/Spur inaktiv?)" },
        { makeInstanceRow (12, "Mix", 5.0f, flags::master | flags::modeValid, 0, false, true),
          "Slot 12 · Master · Priorität 5 · Modus Auto · zuletzt gesehen vor 0.00 s" },
        { makeInstanceRow (8, "Alt", 4.6f, 0, 999, false, true),
          "Slot 8 · Track · Priorität 5 · Modus unbekannt (ältere Version) · zuletzt gesehen vor 1.00 s" },
        { makeInstanceRow (9, "Stale peer", 5.0f, flags::modeValid, 1500, false, false),
          "Slot 9 · Track · Priorität 5 · Modus Auto · zuletzt gesehen vor 1.50 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BusHealthView::rowTooltip (c.row), juce::String::fromUTF8 (c.expected)) << c.row.slot;
}

TEST (BusHealthView, TooltipsAboveTheRowsExplainTheBus)
{
    BusHealthView view;
    view.setSize (300, 200);
    fill (view, 3);
#if JUCE_MAC
    const char* expected = "Shared Memory aktiv: alle Bandwarden-Instanzen dieses Macs sehen sich – auch über "
                           "Prozessgrenzen (Live-Plugin-Isolation, AU + VST3).";
#else
    const char* expected = "Shared Memory aktiv: alle Bandwarden-Instanzen dieses Rechners sehen sich – auch über "
                           "Prozessgrenzen (Hosts mit eigenen Plug-in-Prozessen, VST3 + LV2).";
#endif
    EXPECT_EQ (view.tooltipAt ({ 50, 10 }), juce::String::fromUTF8 (expected));
    // y 57 is the last pixel above the rows, so the whole area down to them shares one tooltip.
    EXPECT_EQ (view.tooltipAt ({ 50, 57 }), view.tooltipAt ({ 50, 10 }));

    EXPECT_EQ (view.tooltipAt ({ 50, 58 }), BusHealthView::rowTooltip (view.rows[0]));
    EXPECT_EQ (view.tooltipAt ({ 50, 58 + 2 * 16 }), BusHealthView::rowTooltip (view.rows[2]));
    // y 106 is row index 3 by geometry, but only rows 0 to 2 exist. So tooltipAt must compare with
    // rowCount, which rowIndexAt does not do.
    EXPECT_TRUE (view.tooltipAt ({ 50, 58 + 3 * 16 }).isEmpty()) << "below the last row";

    view.busMapped = false;
    view.busError = "mmap: Cannot allocate memory";
    EXPECT_EQ (view.tooltipAt ({ 50, 10 }),
               juce::String::fromUTF8 ("Shared Memory NICHT verfügbar – nur Instanzen im selben Prozess sehen sich. "
                                       "Fehler: mmap: Cannot allocate memory"));
    EXPECT_EQ (view.tooltipAt ({ 50, 72 }), BusHealthView::rowTooltip (view.rows[0])) << "rows start lower";
}

TEST (BusHealthView, RowsHiddenByTheOverflowNoteStillHaveTooltips)
{
    BusHealthView view;
    fill (view, 8);
    view.setSize (300, heightForRows (3));
    // The height of 114 has room for three lines. Eight rows do not fit, so two are drawn and the
    // third line goes to the note.
    ASSERT_EQ (view.drawnRowCount(), 2);
    EXPECT_EQ (view.tooltipAt ({ 50, 58 + 2 * 16 }), BusHealthView::rowTooltip (view.rows[2])) << "on the note";
    // y 170 lies below the view's height of 114: the lookup depends on rowCount, not on the drawn
    // rows or the height.
    EXPECT_EQ (view.tooltipAt ({ 50, 58 + 7 * 16 }), BusHealthView::rowTooltip (view.rows[7])) << "outside the view";
}

TEST (BusHealthView, OverflowLeavesTheLastLineForTheNote)
{
    struct Case
    {
        const char* what;
        int rows, fit, drawn;
        const char* note;
    };
    // When all rows fit, all are drawn. Otherwise one line is given up for the note, and it counts
    // every row not drawn: 40 rows with room for 5 draw 4 and leave 36. With no room the drawn
    // count stays at 0 instead of going to -1.
    const Case cases[] = {
        { "all fit", 5, 5, 5, "" },
        { "fewer than fit", 2, 5, 2, "" },
        { "one too many", 6, 5, 4, "+ 2 weitere" },
        { "many too many", 40, 5, 4, "+ 36 weitere" },
        { "room for one line", 3, 1, 0, "+ 3 weitere" },
        { "no room", 3, 0, 0, "+ 3 weitere" },
        { "no rows", 0, 0, 0, "" },
    };
    for (const auto& c : cases)
    {
        BusHealthView view;
        fill (view, c.rows);
        view.setSize (300, heightForRows (c.fit) + 7); // a partial line does not count
        EXPECT_EQ (view.drawnRowCount(), c.drawn) << c.what;
        EXPECT_EQ (view.overflowText(), juce::String (c.note)) << c.what;
    }
}

TEST (BusHealthView, OverflowNoteReplacesTheLastRow)
{
    BusHealthView view;
    fill (view, 6, 3);
    const int h = heightForRows (5);
    const auto image = bw::test::renderComponent (view, 300, h);
    // The bare card is the reference for places where the view must draw nothing of its own.
    const auto card = bw::test::renderCardOnly (300, h, 1.0f);

    auto line = [] (int i) { return juce::Rectangle<int> (8, 58 + 16 * i, 284, 16); };
    auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.7f; };
    // The tolerance of 40 lets softened text edges count, and the brightness floor keeps out
    // darker pixels that are still within it.
    auto faint = [] (juce::Colour c) { return nearColour (c, col::textFaint, 40) && c.getBrightness() > 0.3f; };

    for (int i = 0; i < 4; ++i)
        EXPECT_GT (bw::test::countPixels (image, line (i), bright), 0) << "row " << i << " shows its name";
    EXPECT_EQ (bw::test::countPixels (image, line (4), bright), 0) << "no row on the last line";
    EXPECT_GT (bw::test::countPixels (image, line (4), faint), 0) << "the note is there";

    // The own row (index 3) carries its marker at the left edge.
    EXPECT_TRUE (nearColour (image.getPixelAt (9, 58 + 16 * 3 + 8), col::accent, 1));
    // The strip covers the two marker pixels x 8 and 9 of row 2, without the top and bottom 2 px
    // of the row.
    EXPECT_TRUE (bw::test::sameRegion (image, card, { 8, 58 + 16 * 2 + 2, 2, 12 })) << "other rows have none";
}

TEST (BusHealthView, WithoutASlotOnlyTheNoticeShows)
{
    EXPECT_STREQ (BusHealthView::kNoSlotText, "Kein Bus-Slot frei (64 belegt)");

    BusHealthView view;
    fill (view, 4, 0);
    // Undoes the own row that fill() set, in ownSlot here and in the row's isSelf below. The bus
    // stays mapped with 4 rows, so the missing slot alone must hide them.
    view.ownSlot = -1;
    view.rows[0].isSelf = 0;
    EXPECT_EQ (view.drawnRowCount(), 0);
    // With a slot, rows without room would be announced as "+ 4 weitere"; without one the note is
    // dropped as well.
    EXPECT_TRUE (view.overflowText().isEmpty());

    const int h = heightForRows (6);
    const auto image = bw::test::renderComponent (view, 300, h);
    const auto card = bw::test::renderCardOnly (300, h, 1.0f);
    EXPECT_GT (bw::test::countPixels (image, { 8, 58, 284, 16 }, bw::test::isAccentLike), 20) << "notice in accent";
    EXPECT_TRUE (bw::test::sameRegion (image, card, { 0, 58 + 16, 300, h - 58 - 16 })) << "no rows";
}

TEST (BusHealthView, LocalBusWarnsInAccentOverTwoLines)
{
    BusHealthView view;
    fill (view, 1);
    view.busMapped = false;
    view.busError = "shm_open(/klvn-bw-b1) fehlgeschlagen: Permission denied, lokaler Bus im Prozess aktiv";
    const auto image = bw::test::renderComponent (view, 260, 200);

    // Status strip: y 24..54 at scale 1 when unmapped.
    EXPECT_GT (bw::test::countPixels (image, { 8, 24, 244, 15 }, bw::test::isAccentLike), 20) << "first line";
    EXPECT_GT (bw::test::countPixels (image, { 8, 39, 244, 15 }, bw::test::isAccentLike), 20) << "second line";

    // busError stays set on purpose: the accent colour must follow busMapped, not a leftover error
    // text.
    view.busMapped = true;
    const auto mapped = bw::test::renderComponent (view, 260, 200);
    EXPECT_EQ (bw::test::countPixels (mapped, { 8, 24, 244, 16 }, bw::test::isAccentLike), 0)
        << "a mapped bus reads calm";
}

TEST (BusHealthView, StaleOwnRowFadesItsNameAndFlagsItsAge)
{
    BusHealthView view;
    fill (view, 1);
    const auto cols = [&]
    {
        // Sized before the columns are asked for, and to the same 300 x 120 as the renderings
        // below, so the measured areas match what is painted.
        view.setSize (300, 120);
        return view.rowColumns();
    }();
    const juce::Rectangle<int> age (cols.ageX, 58, cols.ageW, 16);
    const juce::Rectangle<int> name (cols.nameX, 58, cols.nameW - 4, 16);

    const auto fresh = bw::test::renderComponent (view, 300, 120);
    EXPECT_EQ (bw::test::countPixels (fresh, age, bw::test::isAccentLike), 0);
    EXPECT_GT (bw::test::countPixels (fresh, name, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 0);

    view.rows[0].isFresh = 0;
    view.rows[0].ageMs = 5300;
    const auto stale = bw::test::renderComponent (view, 300, 120);
    EXPECT_GT (bw::test::countPixels (stale, age, bw::test::isAccentLike), 10) << "age in accent";
    // The limit is lower than the 0.8 for the fresh name, so a name that is only slightly dimmed
    // fails.
    EXPECT_EQ (bw::test::countPixels (stale, name, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 0)
        << "name in textFaint";
    // The age column shows one decimal, while the tooltip shows two.
    EXPECT_EQ (BusHealthView::ageText (view.rows[0]), juce::String ("vor 5.3 s"));
}

TEST (BusHealthView, OwnRowMarkerGrowsWithTheScale)
{
    struct Case
    {
        float scale;
        int markerW;
    };
    // The marker is 2 px times the scale, rounded: 2.8 gives 3 and 3.6 gives 4.
    for (const auto& c : { Case{ 1.0f, 2 }, Case{ 1.4f, 3 }, Case{ 1.8f, 4 } })
    {
        BusHealthView view;
        view.scale = c.scale;
        fill (view, 1);
        const int w = juce::roundToInt (300 * c.scale), h = juce::roundToInt (120 * c.scale);
        const auto image = bw::test::renderComponent (view, w, h);
        const auto geo = view.geometry();
        const int y = geo.firstRowY + geo.rowH / 2;
        EXPECT_TRUE (nearColour (image.getPixelAt (geo.margin + c.markerW - 1, y), col::accent, 1)) << c.scale;
        // The first pixel beyond the marker must differ from the accent by more than 30 in some
        // channel, so an edge that merely fades out near the accent fails too.
        EXPECT_FALSE (nearColour (image.getPixelAt (geo.margin + c.markerW, y), col::accent, 30)) << c.scale;
    }
}

TEST (BusHealthView, HoverFollowsTheRowsThatExist)
{
    BusHealthView view;
    fill (view, 2);
    view.setSize (300, 200);
    struct Case
    {
        float y;
        int hover;
    };
    // One view takes all moves in turn, so hoverRow must also fall back to -1 after a hit. y 95 is
    // where a third row would be, and 74 is the first pixel of row 1.
    for (const auto& c : { Case{ 60, 0 }, Case{ 80, 1 }, Case{ 95, -1 }, Case{ 20, -1 }, Case{ 74, 1 } })
    {
        view.mouseMove (mouseEventAt (view, 50.0f, c.y));
        EXPECT_EQ (view.hoverRow, c.hover) << "y " << c.y;
    }
    // The last move left row 1 hovered, and y 80 is still at its height, so only the exit can
    // clear it.
    view.mouseExit (mouseEventAt (view, 400.0f, 80.0f));
    EXPECT_EQ (view.hoverRow, -1);
}
