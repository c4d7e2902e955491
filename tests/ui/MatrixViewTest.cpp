/*
 * Checks the collision matrix: the overlap value of a track pair, the grid geometry and
 * hit-testing, the colour ramp, and the painted cells, numbers, hover wash, labels and tooltips.
 * Tests fill the view's track array and trackCount by hand, then query it or render it to an
 * image. Band levels lead to a cell's value in dB over the gate at -55 dB, and that value decides
 * the fill, the number and the tooltip. At 400 x 300 px and scale 1 the grid is 306 x 226 px at
 * (86, 48), and cell sizes follow from dividing it by the track count.
 */
#include "ui/MatrixView.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/MatrixColours.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace bw::ui;
using bw::test::mouseEventAt;
using bw::test::nearColour;

namespace
{
void setTrack (MatrixTrack& t, const char* name, float levelDb = -120.0f)
{
    // Clearing the whole struct first also ends the name with a zero: strncpy writes none when the
    // source is too long, and the copy below leaves the last byte alone. It requires MatrixTrack
    // to stay a plain struct without members that manage memory.
    std::memset (&t, 0, sizeof (t));
    std::strncpy (t.name, name, sizeof (t.name) - 1);
    // The bands need a level of their own, because the zeros from memset would mean 0 dB, which is
    // far above the gate. At the default of -120 dB a band stays silent.
    std::fill (std::begin (t.bandsDb), std::end (t.bandsDb), levelDb);
}

// 400 x 300 at scale 1: grid from (86, 48), 306 x 226.
constexpr int kW = 400, kH = 300;
} // namespace

// Per band the quieter of the two tracks counts, then the loudest of these minima is taken and the
// gate of -55 dB subtracted. In the third case band 0 gives -49 and band 1 gives -43, so the cell
// is -43 + 55 = 12. Tracks that are loud in different bands stay negative. The level is floored at
// -240, which makes -185 the lowest result.
TEST (MatrixView, CellIsTheLoudestCommonBandAboveTheGate)
{
    struct Case
    {
        const char* what;
        float a[3]; // bands 0 and 1 of track a, then the level of all its other bands
        float b[3];
        float expected;
    };
    const Case cases[] = {
        { "both present in one band", { -49, -120, -120 }, { -49, -120, -120 }, 6.0f },
        { "the quieter track sets the level", { -30, -120, -120 }, { -49, -120, -120 }, 6.0f },
        { "the worst band counts", { -30, -40, -120 }, { -49, -43, -120 }, 12.0f },
        { "no common band", { -10, -120, -120 }, { -120, -10, -120 }, -65.0f },
        { "exactly at the gate", { -55, -120, -120 }, { -55, -120, -120 }, 0.0f },
        { "nothing measured stops at -240", { -900, -900, -900 }, { -900, -900, -900 }, -185.0f },
    };

    for (const auto& c : cases)
    {
        MatrixView view;
        // The third number fills the whole track first, and the loop below then overwrites bands 0
        // and 1. The other order would lose them.
        setTrack (view.tracks[0], "A", c.a[2]);
        setTrack (view.tracks[1], "B", c.b[2]);
        for (int k = 0; k < 2; ++k)
        {
            view.tracks[0].bandsDb[k] = c.a[k];
            view.tracks[1].bandsDb[k] = c.b[k];
        }
        view.trackCount = 2;
        EXPECT_FLOAT_EQ (view.cellDb (0, 1), c.expected) << c.what;
        // Overlap does not depend on the order of the two tracks, so both halves of the matrix
        // must agree.
        EXPECT_FLOAT_EQ (view.cellDb (1, 0), c.expected) << c.what << " (mirrored)";
    }
}

TEST (MatrixView, CellUnderAPoint)
{
    MatrixView view;
    view.setSize (kW, kH);
    EXPECT_EQ (view.cellAt ({ 200, 150 }), std::make_pair (-1, -1)) << "no tracks, no cells";

    for (int i = 0; i < 4; ++i)
        setTrack (view.tracks[i], "T");
    view.trackCount = 4;

    const auto geo = view.geometry();
    // The points below are fixed pixel positions for this grid, so the test stops here when the
    // layout has changed.
    ASSERT_EQ (geo.gridX, 86);
    ASSERT_EQ (geo.gridY, 48);
    ASSERT_EQ (geo.gridW, 306);
    ASSERT_EQ (geo.gridH, 226);

    struct Case
    {
        juce::Point<int> p;
        int column, row;
    };
    // Cells are 76.5 x 56.5 px.
    const Case cases[] = {
        { { 86, 48 }, 0, 0 },     { { 85, 48 }, -1, -1 },   { { 86, 47 }, -1, -1 },
        { { 162, 104 }, 0, 0 },   { { 163, 105 }, 1, 1 },   { { 391, 273 }, 3, 3 },
        { { 392, 100 }, -1, -1 }, { { 100, 274 }, -1, -1 }, { { 300, 60 }, 2, 0 },
    };
    // The pair is column first, then row. x 162 is 76 px into the grid and still in column 0,
    // while 163 is 77 px in and past the 76.5 px cell. The right and bottom edges, x 392 and y
    // 274, already lie outside.
    for (const auto& c : cases)
        EXPECT_EQ (view.cellAt (c.p), std::make_pair (c.column, c.row)) << c.p.toString();
}

// Labels, margins and legend take 94 px of the width and 74 px of the height. All three sizes are
// smaller than that in both directions, so the grid must be clamped to zero.
TEST (MatrixView, GeometryNeverGoesNegative)
{
    MatrixView view;
    setTrack (view.tracks[0], "T");
    view.trackCount = 1;
    for (const auto size : { juce::Point<int>{ 10, 10 }, juce::Point<int>{ 90, 30 }, juce::Point<int>{ 0, 0 } })
    {
        view.setSize (size.x, size.y);
        const auto geo = view.geometry();
        EXPECT_GE (geo.gridW, 0) << size.toString();
        EXPECT_GE (geo.gridH, 0) << size.toString();
        EXPECT_GE (geo.cellW, 0.0f) << size.toString();
        EXPECT_GE (geo.cellH, 0.0f) << size.toString();
        // Painting has to cope with cells of zero size too. The image is given at least 1 px each
        // way because it cannot be empty.
        bw::test::renderComponent (view, juce::jmax (size.x, 1), juce::jmax (size.y, 1));
    }
}

TEST (MatrixView, RampRunsFromBackgroundOverAccentToHot)
{
    struct Case
    {
        float db;
        juce::Colour expected;
    };
    // The ramp has two straight parts, from background to accent over 0 to 6 dB and from accent to
    // hot over 6 to 12 dB, and it is held constant outside them. NaN fails ordinary comparisons,
    // so it slips past a simple range check and needs this case to be sure it ends at the
    // background.
    const Case cases[] = {
        { -65.0f, col::bg },
        { 0.0f, col::bg },
        { 3.0f, col::bg.interpolatedWith (col::accent, 0.5f) },
        { 6.0f, col::accent },
        { 9.0f, col::accent.interpolatedWith (col::hot, 0.5f) },
        { 12.0f, col::hot },
        { 40.0f, col::hot },
        { std::numeric_limits<float>::quiet_NaN(), col::bg },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bw::ui::matrixCellColour (c.db).getARGB(), c.expected.getARGB()) << c.db << " dB";

    // Half way to accent is visibly between the two ends.
    const auto mid = bw::ui::matrixCellColour (3.0f);
    EXPECT_GT (mid.getRed(), col::bg.getRed() + 100);
    EXPECT_LT (mid.getRed(), col::accent.getRed() - 100);
}

TEST (MatrixView, NumbersAreDarkOnlyOnBrightFills)
{
    // hot lies just under the brightness at which the text turns dark (0.549 against 0.55).
    struct Case
    {
        const char* what;
        juce::Colour fill, text;
    };
    // The light text has an alpha of 0xCC, which is 204 of 255 or 80 percent, so some of the fill
    // shows through. The dark text is opaque.
    const Case cases[] = {
        { "bg", col::bg, col::text.withAlpha ((juce::uint8) 0xCC) },
        { "accent", col::accent, col::bg },
        { "hot", col::hot, col::text.withAlpha ((juce::uint8) 0xCC) },
        { "white", juce::Colours::white, col::bg },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bw::ui::matrixTextColour (c.fill).getARGB(), c.text.getARGB()) << c.what;
}

TEST (MatrixView, CellsShowDiagonalAndOverlapColours)
{
    MatrixView view;
    // 0-1 collide by 6 dB in band 1, 0-2 by 12 dB in band 0, 1-2 never.
    setTrack (view.tracks[0], "Kick");
    setTrack (view.tracks[1], "Bass");
    setTrack (view.tracks[2], "Vox");
    // Track 0 alone would reach 12 dB over the gate in band 0, but track 1 is silent there. Only
    // band 1 counts for the pair 0-1, and -49 + 55 gives 6 dB.
    view.tracks[0].bandsDb[0] = -43.0f;
    view.tracks[0].bandsDb[1] = -49.0f;
    view.tracks[1].bandsDb[1] = -49.0f;
    view.tracks[2].bandsDb[0] = -43.0f;
    view.trackCount = 3;

    const auto image = bw::test::renderComponent (view, kW, kH);
    const auto geo = view.geometry();
    // The sample lies 3 px inside the cell's upper left corner, clear of its edge and of the
    // number, so it shows the plain fill and can be compared exactly.
    auto cornerOf = [&] (int row, int column)
    {
        return image.getPixelAt (geo.gridX + juce::roundToInt (column * geo.cellW) + 3,
                                 geo.gridY + juce::roundToInt (row * geo.cellH) + 3);
    };

    struct Case
    {
        int row, column;
        juce::Colour expected;
    };
    // The diagonal has its own colour and ignores the levels. Compared with itself, track 0 would
    // come out at 12 dB and be painted hot.
    const Case cases[] = {
        { 0, 0, col::panelHi }, { 1, 1, col::panelHi }, { 2, 2, col::panelHi },
        { 0, 1, col::accent },  { 1, 0, col::accent },  { 0, 2, col::hot },
        { 2, 0, col::hot },     { 1, 2, col::bg },      { 2, 1, col::bg },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cornerOf (c.row, c.column).getARGB(), c.expected.getARGB())
            << "cell " << c.row << "/" << c.column << ": " << cornerOf (c.row, c.column).toDisplayString (true);
}

// Three conditions must hold for a number: a cell at least 34 px wide, at least 15 px high, and an
// overlap above 0.05 dB. A width of 160 px leaves a grid of 66 px and cells of 33 px, while 162 px
// gives exactly 34. A height of 102 px leaves 28 px for two rows, so 14 px each.
TEST (MatrixView, NumbersNeedRoomAndAnOverlap)
{
    struct Case
    {
        const char* what;
        int w, h;
        float overlapDb;
        bool number;
    };
    // With two tracks the cells are half the grid: 400 x 300 gives 153 x 113 px cells.
    const Case cases[] = {
        { "large cells", kW, kH, 6.0f, true },
        { "an overlap of 0.05 dB", kW, kH, 0.05f, false },
        { "an overlap just above", kW, kH, 0.1f, true },
        { "cells under 34 px wide", 78 + 16 + 66, kH, 6.0f, false },
        { "cells 34 px wide", 78 + 16 + 68, kH, 6.0f, true },
        { "cells under 15 px high", kW, 16 + 58 + 28, 6.0f, false },
    };

    for (const auto& c : cases)
    {
        MatrixView view;
        setTrack (view.tracks[0], "A");
        setTrack (view.tracks[1], "B");
        // Both tracks get the same level in one band, so the quieter one is that level and the
        // cell shows exactly overlapDb.
        view.tracks[0].bandsDb[4] = view.tracks[1].bandsDb[4] = -55.0f + c.overlapDb;
        view.trackCount = 2;
        const auto image = bw::test::renderComponent (view, c.w, c.h);

        const auto geo = view.geometry();
        // This is row 0, column 1, inset by 2 px so that the cell's edge is not mistaken for text.
        const juce::Rectangle<int> cell (geo.gridX + juce::roundToInt (geo.cellW) + 2, geo.gridY + 2,
                                         juce::roundToInt (geo.cellW) - 4, juce::roundToInt (geo.cellH) - 4);
        const auto fill = bw::ui::matrixCellColour (c.overlapDb);
        // The fill is computed from the same value as the cell, so a pixel that differs from it by
        // more than 3 must belong to the number.
        const int textPixels =
            bw::test::countPixels (image, cell, [fill] (juce::Colour p) { return ! nearColour (p, fill, 3); });
        EXPECT_EQ (textPixels > 0, c.number) << c.what;
    }
}

TEST (MatrixView, HoverHighlightsRowAndColumn)
{
    MatrixView view;
    for (int i = 0; i < 3; ++i)
        setTrack (view.tracks[i], "T");
    view.trackCount = 3;
    // The reference is rendered before the mouse enters the view, so it carries no hover wash.
    const auto plain = bw::test::renderComponent (view, kW, kH);

    // With three tracks a cell is 102 x 75.3 px. The point is 214 px right of and 152 px below the
    // grid's corner, which gives column 2 and row 2. The next move stays in the column and must
    // update the row alone.
    view.mouseMove (mouseEventAt (view, 300.0f, 200.0f));
    ASSERT_EQ (view.hoverRow, 2);
    ASSERT_EQ (view.hoverCol, 2);
    view.mouseMove (mouseEventAt (view, 300.0f, 60.0f));
    EXPECT_EQ (view.hoverRow, 0);
    EXPECT_EQ (view.hoverCol, 2);
    const auto hovered = bw::test::renderComponent (view, kW, kH);

    const auto geo = view.geometry();
    // White at 0x12, 18 of 255, lightens a fill by about 7 percent.
    const auto wash = juce::Colours::white.withAlpha ((juce::uint8) 0x12);
    const juce::Point<int> inRow (geo.gridX + 10, geo.gridY + 10); // row 0, column 0
    const juce::Point<int> inColumn (geo.gridX + juce::roundToInt (2 * geo.cellW) + 10, geo.gridY + 200); // row 2
    const juce::Point<int> crossing (geo.gridX + juce::roundToInt (2 * geo.cellW) + 10, geo.gridY + 10);
    const juce::Point<int> elsewhere (geo.gridX + 10, geo.gridY + 200);

    auto at = [] (const juce::Image& i, juce::Point<int> p) { return i.getPixelAt (p.x, p.y); };
    // Compositing rounds each fill, so allow a few steps per channel.
    EXPECT_TRUE (nearColour (at (hovered, inRow), at (plain, inRow).overlaidWith (wash), 2));
    EXPECT_TRUE (nearColour (at (hovered, inColumn), at (plain, inColumn).overlaidWith (wash), 2));
    // Row and column are washed by separate fills that both cover the hovered cell, so it receives
    // the wash twice. The third overlay step explains the larger tolerance.
    EXPECT_TRUE (nearColour (at (hovered, crossing), at (plain, crossing).overlaidWith (wash).overlaidWith (wash), 3))
        << "the crossing is washed twice: " << at (hovered, crossing).toDisplayString (true) << " vs "
        << at (plain, crossing).overlaidWith (wash).overlaidWith (wash).toDisplayString (true);
    EXPECT_EQ (at (hovered, elsewhere).getARGB(), at (plain, elsewhere).getARGB());

    // The hovered cell is outlined in accent.
    const int cellLeft = geo.gridX + juce::roundToInt (2 * geo.cellW);
    // The area is a single pixel line, 3 px wide, laid across the cell's left edge, so it finds
    // the outline even if rounding moves it by a pixel.
    EXPECT_GT (bw::test::countPixels (hovered, { cellLeft - 1, geo.gridY + 20, 3, 1 }, bw::test::isAccentLike), 0);

    view.mouseMove (mouseEventAt (view, 20.0f, 20.0f));
    EXPECT_EQ (view.hoverRow, -1);
    EXPECT_EQ (view.hoverCol, -1);
    // The move to (20, 20) has just cleared the hover. It is set again here, as otherwise
    // mouseExit() would have nothing to reset and the checks would pass without it.
    view.mouseMove (mouseEventAt (view, 300.0f, 60.0f));
    view.mouseExit (mouseEventAt (view, 500.0f, 60.0f));
    EXPECT_EQ (view.hoverRow, -1);
    EXPECT_EQ (view.hoverCol, -1);
}

TEST (MatrixView, LabelsAreCutToTwelveCharacters)
{
    struct Case
    {
        const char* name;
        const char* label;
    };
    // Characters are counted, not bytes. The leading umlaut takes two bytes in UTF-8, so a cut
    // after twelve bytes would lose the last letter of "Überlagerung". A name of exactly twelve
    // characters stays whole.
    const Case cases[] = {
        { "Kick", "Kick" },
        { "Rhythm Gitarre links", "Rhythm Gitar" },
        { "Überlagerungsspur", "Überlagerung" },
        { "123456789012", "123456789012" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        MatrixTrack t;
        setTrack (t, c.name);
        EXPECT_EQ (MatrixView::labelFor (t), juce::String::fromUTF8 (c.label)) << c.name;
    }
}

TEST (MatrixView, TooltipsNameThePairWithFullNames)
{
    MatrixView view;
    view.setSize (kW, kH);
    EXPECT_TRUE (view.tooltipAt ({ 200, 150 }).isEmpty()) << "no tracks, no tooltip";
    EXPECT_TRUE (view.tooltipAt ({ 2, 2 }).isEmpty());

    setTrack (view.tracks[0], "Rhythm Gitarre links");
    setTrack (view.tracks[1], "Bass");
    setTrack (view.tracks[2], "Vox");
    view.tracks[0].bandsDb[3] = view.tracks[1].bandsDb[3] = -47.5f;
    // Vox lies exactly at the gate, so its overlap with Bass is 0 dB. The tooltip must report that
    // as no overlap and not as 0.0 dB.
    view.tracks[2].bandsDb[3] = -55.0f;
    view.trackCount = 3;

    const auto geo = view.geometry();
    // Takes row before column, the other way round from the pair that cellAt() returns, and gives
    // the middle of the cell so that rounding at the edges plays no part.
    auto cell = [&] (int row, int column)
    {
        return juce::Point<int> (geo.gridX + (int) ((column + 0.5f) * geo.cellW),
                                 geo.gridY + (int) ((row + 0.5f) * geo.cellH));
    };

    struct Case
    {
        juce::Point<int> p;
        const char* expected;
    };
    // The row's track is named first, so mirrored cells show the same 7.5 dB with the names
    // swapped. The names appear in full here, although the painted labels are cut to twelve
    // characters.
    const Case cases[] = {
        { { 20, 20 },
          "Kollisions-Matrix: Überlappung je Spurpaar (dB über dem Gate). Schwarz = frei, Orange ≈ 6 dB, Rot ≥ 12 "
          "dB." },
        { cell (0, 0), "Rhythm Gitarre links (Diagonale: Spur mit sich selbst)" },
        { cell (0, 1), "Rhythm Gitarre links ↔ Bass: 7.5 dB Überlappung" },
        { cell (1, 0), "Bass ↔ Rhythm Gitarre links: 7.5 dB Überlappung" },
        { cell (1, 2), "Bass ↔ Vox: keine Überlappung" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (view.tooltipAt (c.p), juce::String::fromUTF8 (c.expected)) << c.p.toString();
}

TEST (MatrixView, EmptyStateShowsOnlyTheExplanation)
{
    // trackCount keeps its default of zero, which selects the explanation instead of the grid.
    MatrixView empty;
    const auto image = bw::test::renderComponent (empty, kW, kH);
    const auto card = bw::test::renderCardOnly (kW, kH, 1.0f);

    // Title and the two lines at the top; nothing below them.
    EXPECT_FALSE (bw::test::sameRegion (image, card, { 8, 8, 300, 18 })) << "title";
    EXPECT_FALSE (bw::test::sameRegion (image, card, { 8, 26, 300, 20 })) << "first line";
    EXPECT_FALSE (bw::test::sameRegion (image, card, { 8, 46, 380, 16 })) << "second line";
    // From y 64 down the view must match the bare card pixel for pixel, over its full width.
    EXPECT_TRUE (bw::test::sameRegion (image, card, { 0, 64, kW, kH - 64 })) << "no grid, labels or legend";
}

TEST (MatrixView, OneTrackIsASingleDiagonalCell)
{
    MatrixView view;
    // At -20 dB the track would overlap itself by 35 dB and turn hot, so the neutral colour below
    // shows that the diagonal is treated apart even in a 1 x 1 matrix.
    setTrack (view.tracks[0], "Lead Vocal", -20.0f);
    view.trackCount = 1;
    const auto image = bw::test::renderComponent (view, kW, kH);
    const auto geo = view.geometry();
    // The single cell fills the grid, so this is its centre, where a number would stand. The plain
    // fill shows that the diagonal carries none.
    EXPECT_EQ (image.getPixelAt (geo.gridX + geo.gridW / 2, geo.gridY + geo.gridH / 2).getARGB(),
               col::panelHi.getARGB());
    EXPECT_EQ (view.tooltipAt ({ geo.gridX + 5, geo.gridY + 5 }),
               juce::String ("Lead Vocal (Diagonale: Spur mit sich selbst)"));
}
