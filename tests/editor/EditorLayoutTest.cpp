/*
 * Checks the editor's geometry on two levels. The plain tests call computeEditorLayout with a
 * width and a height and compare the returned rectangles with fixed numbers, with size limits, or
 * with rules such as no overlap; they need no window. The fixture tests at the end open a real
 * editor, resize it and check that its components, fonts and stored size follow the same
 * computation. Many expected places are literal numbers, so a deliberate change to the layout also
 * means changing the golden table and the default-size test.
 */
#include "editor/EditorLayout.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace bw::ui;
using juce::Rectangle;

namespace
{
// One window size with the scale and the preset box width expected for it. The box width has
// limits of its own that depend on the scale as well: at 1280 x 380 the width alone would give
// 345, but 300 · 0.9048 = 271.4 holds it at 271.
struct ScaleCase
{
    int w, h;
    float scale;
    // The share of the width is cut to whole pixels, not rounded: 27 % of 640 is 172.8 and gives
    // 172, 27 % of 1280 is 345.6 and gives 345. The lower limit is rounded instead: 168 · 0.85 =
    // 142.8 gives 143 at 520 x 300.
    int presetBoxWidth;
};

// Scale is the smaller ratio to 720 × 420; the preset box is 27 % of the width within 168..300 · s.
const ScaleCase kScaleCases[] = {
    { 720, 420, 1.0f, 194 },                               // default size: scale exactly 1
    { 640, 380, 0.8889f, 172 },                            // smallest window: by width
    { 1280, 760, 1.7778f, 345 },                           // largest window: by width
    { 1280, 380, 0.9048f, 271 },                           // wide and low: by height, box held at 300 · s
    { 1000, 600, 1.3889f, 270 }, { 600, 300, 0.85f, 162 }, // a host forcing a small window: scale floor
    { 520, 300, 0.85f, 143 },                              // ... and a box held at 168 · s
    { 3000, 2000, 1.8f, 540 }, // a host forcing a huge one: scale ceiling, box held at 300 · s
};

// Counts only a shared area. Rectangles that touch along an edge do not overlap, as with the
// status and latency lines at 720 x 420, where one ends at x 490 and the other starts there.
bool overlaps (Rectangle<int> a, Rectangle<int> b)
{
    return ! a.isEmpty() && ! b.isEmpty() && a.intersects (b);
}

// Every place of a layout as "name x y w h" (the knobs' value boxes as "w h"), one after the
// other, so that one text pins all of them.
std::string describe (const EditorLayout& L)
{
    // The order of the calls below and the "; " after each entry, the last one included, are part
    // of the expected text. Moving a line here or renaming an entry breaks every golden case even
    // if no place has moved.
    std::ostringstream out;
    auto place = [&] (const std::string& name, Rectangle<int> r)
    { out << name << " " << r.getX() << " " << r.getY() << " " << r.getWidth() << " " << r.getHeight() << "; "; };
    place ("header", L.header);
    place ("mode", L.modeChoice);
    place ("role", L.roleChoice);
    place ("A", L.abButtonA);
    place ("B", L.abButtonB);
    place ("copy", L.abCopyButton);
    place ("preset", L.presetBox);
    place ("status", L.statusLabel);
    place ("latency", L.latencyLabel);
    place ("display", L.display);
    place ("modeBadge", L.modeBadge);
    place ("deltaBadge", L.deltaBadge);
    place ("health", L.busHealth);
    // Each knob adds a label, a slider and a value box, numbered by its index, so a change of
    // kNumControls changes the text at every size.
    for (int i = 0; i < kNumControls; ++i)
    {
        const auto& knob = L.knobs[i];
        place ("label" + std::to_string (i), knob.label);
        place ("knob" + std::to_string (i), knob.slider);
        // The box has no position of its own because its height is part of the slider's: at 720 x
        // 420 the slider's 60 hold a box of 16 and leave 44 for the knob.
        out << "box" << i << " " << knob.textBoxWidth << " " << knob.textBoxHeight << "; ";
    }
    place ("caption", L.qualityCaption);
    place ("quality", L.qualityChoice);
    place ("delta", L.deltaButton);
    return out.str();
}

// Every place at a few sizes, as the layout gave them before its constants were named: the
// smallest and the default window, a large one, the largest, a wide and low one, and two that
// only a host forcing a size outside the limits can make (scale floor; a body too small for the
// display's minimum).
struct GoldenCase
{
    int w, h;
    // The complete output of describe for this size. One pixel of difference in one part fails the
    // whole case.
    const char* places;
};

// The header height shows how the sizes follow the scale: 28 · 0.8889 gives 25 at 640 x 380, and
// 28 · 1.7778 gives 50 at 1280 x 760. At 520 x 300 and 720 x 100 the scale stops at 0.85 and the
// height at 24. In the last case the display is cut to 35, and the labels, knobs and bus health
// below it keep their widths but get a height of 0 at y 75.
const GoldenCase kGoldenCases[] = {
    { 640, 380,
      "header 9 9 622 25; mode 117 13 85 17; role 209 13 100 17; A 361 13 23 17; B 387 13 23 17; "
      "copy 414 13 36 17; preset 459 12 172 19; status 9 357 426 14; latency 435 357 196 14; "
      "display 9 42 622 162; modeBadge 547 53 53 15; deltaBadge 488 53 53 15; health 420 211 211 142; "
      "label0 11 212 76 12; knob0 11 226 76 54; box0 72 14; label1 91 212 76 12; knob1 91 226 76 54; "
      "box1 72 14; label2 171 212 76 12; knob2 171 226 76 54; box2 72 14; label3 251 212 76 12; "
      "knob3 251 226 76 54; box3 72 14; label4 331 212 76 12; knob4 331 226 76 54; box4 72 14; "
      "label5 11 283 76 12; knob5 11 297 76 54; box5 72 14; label6 91 283 76 12; knob6 91 297 76 54; "
      "box6 72 14; label7 171 283 76 12; knob7 171 297 76 54; box7 72 14; label8 251 283 76 12; "
      "knob8 251 297 76 54; box8 72 14; caption 331 287 76 12; quality 333 303 72 18; "
      "delta 348 328 41 20; " },
    { 720, 420,
      "header 10 10 700 28; mode 132 14 96 20; role 236 14 112 20; A 407 14 26 20; B 436 14 26 20; "
      "copy 466 14 40 20; preset 516 13 194 22; status 10 394 480 16; latency 490 394 220 16; "
      "display 10 47 700 175; modeBadge 616 59 60 17; deltaBadge 550 59 60 17; health 472 230 238 160; "
      "label0 12 232 86 14; knob0 12 248 86 60; box0 82 16; label1 102 232 86 14; knob1 102 248 86 60; "
      "box1 82 16; label2 192 232 86 14; knob2 192 248 86 60; box2 82 16; label3 282 232 86 14; "
      "knob3 282 248 86 60; box3 82 16; label4 372 232 86 14; knob4 372 248 86 60; box4 82 16; "
      "label5 12 312 86 14; knob5 12 328 86 60; box5 82 16; label6 102 312 86 14; knob6 102 328 86 60; "
      "box6 82 16; label7 192 312 86 14; knob7 192 328 86 60; box7 82 16; label8 282 312 86 14; "
      "knob8 282 328 86 60; box8 82 16; caption 372 316 86 14; quality 374 334 82 20; "
      "delta 392 362 46 22; " },
    { 1000, 600,
      "header 14 14 972 39; mode 183 20 133 27; role 327 20 156 27; A 564 20 36 27; B 604 20 36 27; "
      "copy 646 20 56 27; preset 716 18 270 31; status 14 564 666 22; latency 680 564 306 22; "
      "display 14 65 972 260; modeBadge 855 82 83 24; deltaBadge 763 82 83 24; health 656 336 330 222; "
      "label0 17 338 119 19; knob0 17 360 119 84; box0 113 22; label1 142 338 119 19; "
      "knob1 142 360 119 84; box1 113 22; label2 267 338 119 19; knob2 267 360 119 84; box2 113 22; "
      "label3 392 338 119 19; knob3 392 360 119 84; box3 113 22; label4 517 338 119 19; "
      "knob4 517 360 119 84; box4 113 22; label5 17 449 119 19; knob5 17 471 119 84; box5 113 22; "
      "label6 142 449 119 19; knob6 142 471 119 84; box6 113 22; label7 267 449 119 19; "
      "knob7 267 471 119 84; box7 113 22; label8 392 449 119 19; knob8 392 471 119 84; box8 113 22; "
      "caption 517 455 119 19; quality 520 480 113 28; delta 544 519 64 31; " },
    { 1280, 760,
      "header 18 18 1244 50; mode 235 25 171 36; role 420 25 199 36; A 724 25 46 36; B 775 25 46 36; "
      "copy 828 25 71 36; preset 917 23 345 40; status 18 714 853 28; latency 871 714 391 28; "
      "display 18 84 1244 325; modeBadge 1095 105 107 30; deltaBadge 978 105 107 30; "
      "health 840 423 422 284; label0 22 426 152 25; knob0 22 455 152 106; box0 145 28; "
      "label1 182 426 152 25; knob1 182 455 152 106; box1 145 28; label2 342 426 152 25; "
      "knob2 342 455 152 106; box2 145 28; label3 502 426 152 25; knob3 502 455 152 106; box3 145 28; "
      "label4 662 426 152 25; knob4 662 455 152 106; box4 145 28; label5 22 568 152 25; "
      "knob5 22 597 152 106; box5 145 28; label6 182 568 152 25; knob6 182 597 152 106; box6 145 28; "
      "label7 342 568 152 25; knob7 342 597 152 106; box7 145 28; label8 502 568 152 25; "
      "knob8 502 597 152 106; box8 145 28; caption 662 575 152 25; quality 666 607 145 36; "
      "delta 697 657 82 39; " },
    { 1280, 380,
      "header 9 9 1262 25; mode 119 13 87 17; role 213 13 101 17; A 900 13 24 17; B 927 13 24 17; "
      "copy 955 13 36 17; preset 1000 12 271 19; status 9 357 1063 14; latency 1072 357 199 14; "
      "display 9 42 1262 159; modeBadge 1186 53 54 15; deltaBadge 1126 53 54 15; "
      "health 927 208 344 145; label0 11 209 177 13; knob0 11 224 177 54; box0 173 14; "
      "label1 192 209 177 13; knob1 192 224 177 54; box1 173 14; label2 373 209 177 13; "
      "knob2 373 224 177 54; box2 173 14; label3 554 209 177 13; knob3 554 224 177 54; box3 173 14; "
      "label4 735 209 177 13; knob4 735 224 177 54; box4 173 14; label5 11 281 177 13; "
      "knob5 11 296 177 54; box5 173 14; label6 192 281 177 13; knob6 192 296 177 54; box6 173 14; "
      "label7 373 281 177 13; knob7 373 296 177 54; box7 173 14; label8 554 281 177 13; "
      "knob8 554 296 177 54; box8 173 14; caption 735 285 177 13; quality 773 302 100 18; "
      "delta 802 327 42 20; " },
    { 520, 300,
      "header 8 8 504 24; mode 112 11 82 18; role 201 11 95 18; A 296 11 3 18; B 302 11 22 18; "
      "copy 327 11 34 18; preset 369 11 143 18; status 8 278 317 14; latency 325 278 187 14; "
      "display 8 40 504 92; modeBadge 432 50 51 14; deltaBadge 376 50 51 14; health 325 139 187 136; "
      "label0 10 140 57 12; knob0 10 154 57 51; box0 54 14; label1 71 140 57 12; knob1 71 154 57 51; "
      "box1 54 14; label2 132 140 57 12; knob2 132 154 57 51; box2 54 14; label3 193 140 57 12; "
      "knob3 193 154 57 51; box3 54 14; label4 254 140 57 12; knob4 254 154 57 51; box4 54 14; "
      "label5 10 208 57 12; knob5 10 222 57 51; box5 54 14; label6 71 208 57 12; knob6 71 222 57 51; "
      "box6 54 14; label7 132 208 57 12; knob7 132 222 57 51; box7 54 14; label8 193 208 57 12; "
      "knob8 193 222 57 51; box8 54 14; caption 254 212 57 12; quality 256 227 54 17; "
      "delta 263 251 39 19; " },
    { 720, 100,
      "header 8 8 704 24; mode 112 11 82 18; role 201 11 95 18; A 426 11 22 18; B 451 11 22 18; "
      "copy 476 11 34 18; preset 518 11 194 18; status 8 78 517 14; latency 525 78 187 14; "
      "display 8 40 704 35; modeBadge 632 50 51 14; deltaBadge 576 50 51 14; health 473 75 239 0; "
      "label0 10 75 87 0; knob0 10 75 87 0; box0 84 14; label1 101 75 87 0; knob1 101 75 87 0; "
      "box1 84 14; label2 192 75 87 0; knob2 192 75 87 0; box2 84 14; label3 283 75 87 0; "
      "knob3 283 75 87 0; box3 84 14; label4 374 75 87 0; knob4 374 75 87 0; box4 84 14; "
      "label5 10 75 87 0; knob5 10 75 87 0; box5 84 14; label6 101 75 87 0; knob6 101 75 87 0; "
      "box6 84 14; label7 192 75 87 0; knob7 192 75 87 0; box7 84 14; label8 283 75 87 0; "
      "knob8 283 75 87 0; box8 84 14; caption 374 75 87 0; quality 376 67 84 17; delta 398 66 39 19; " },
};
} // namespace

// For 1000 x 600 the two ratios are 1.3889 and 1.4286, so the width decides. For 600 x 300 the
// height gives 0.714, which is raised to the floor of 0.85.
TEST (EditorLayout, ScaleAndPresetBoxWidthFollowTheWindowSize)
{
    for (const auto& c : kScaleCases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        const auto layout = computeEditorLayout (c.w, c.h);
        // The table holds four decimal places, so the comparison has to allow for the rest: 640 /
        // 720 is 0.88889, not 0.8889.
        EXPECT_NEAR (layout.scale, c.scale, 0.0001f);
        EXPECT_EQ (layout.presetBox.getWidth(), c.presetBoxWidth);
    }
    // At the default size the factor has to be exactly 1, without the tolerance above, so that
    // base sizes come through unchanged.
    EXPECT_EQ (editorScale (720, 420), 1.0f);
}

// scaledPx multiplies a base size by the scale and rounds to the nearest whole pixel; only an
// exact half goes to the even neighbour. 0.5 is exact in binary, so the first two products are
// true halves.
TEST (EditorLayout, ScaledSizesRoundHalvesToEven)
{
    // 0.5 steps land on even neighbours: 2.5 -> 2, 3.5 -> 4.
    EXPECT_EQ (scaledPx (5.0f, 0.5f), 2);
    EXPECT_EQ (scaledPx (7.0f, 0.5f), 4);
    // Ordinary values go to the nearest pixel: 10 · 0.8889 = 8.89 gives 9, the margin of the
    // smallest window, and 28 · 1.7778 = 49.78 gives 50, the header height of the largest.
    EXPECT_EQ (scaledPx (10.0f, 0.8888889f), 9);
    EXPECT_EQ (scaledPx (28.0f, 1.7777778f), 50);
}

// The golden table pins this size too, but here each rectangle has its own comparison, so a
// failure names the part that moved. A layout change at 720 x 420 has to be entered in both
// places.
TEST (EditorLayout, DefaultSizePlacesEveryChildExactly)
{
    const auto L = computeEditorLayout (720, 420);

    EXPECT_EQ (L.header, Rectangle<int> (10, 10, 700, 28));
    EXPECT_EQ (L.modeChoice, Rectangle<int> (132, 14, 96, 20));
    EXPECT_EQ (L.roleChoice, Rectangle<int> (236, 14, 112, 20));
    // The preset box ends at 516 + 194 = 710, the header's right edge. The buttons stand to its
    // left with gaps of 10, 4 and 3: copy ends at 506, B at 462 and A at 433.
    EXPECT_EQ (L.presetBox, Rectangle<int> (516, 13, 194, 22));
    EXPECT_EQ (L.abCopyButton, Rectangle<int> (466, 14, 40, 20));
    EXPECT_EQ (L.abButtonB, Rectangle<int> (436, 14, 26, 20));
    EXPECT_EQ (L.abButtonA, Rectangle<int> (407, 14, 26, 20));

    EXPECT_EQ (L.display, Rectangle<int> (10, 47, 700, 175));
    // Both badges start 12 below the display's top at 47. The delta badge ends at 610, which
    // leaves 6 before the mode badge.
    EXPECT_EQ (L.modeBadge, Rectangle<int> (616, 59, 60, 17));
    EXPECT_EQ (L.deltaBadge, Rectangle<int> (550, 59, 60, 17));

    // The display ends at 222, so 8 px separate it from the body. The body ends at 390, 4 above
    // the status line, and the two texts there share the full width: 480 + 220 = 700.
    EXPECT_EQ (L.busHealth, Rectangle<int> (472, 230, 238, 160));
    EXPECT_EQ (L.statusLabel, Rectangle<int> (10, 394, 480, 16));
    EXPECT_EQ (L.latencyLabel, Rectangle<int> (490, 394, 220, 16));

    // Columns 90 wide from x 12, cells 86 wide; rows 80 high from y 230; blocks of 76 centred.
    EXPECT_EQ (L.knobs[0].label, Rectangle<int> (12, 232, 86, 14));
    // The block of 76 is a label of 14, a gap of 2 and a slider of 60. Centred in a row of 80 it
    // leaves 2 above, so the label starts at 232 and the slider at 232 + 14 + 2 = 248.
    EXPECT_EQ (L.knobs[0].slider, Rectangle<int> (12, 248, 86, 60));
    EXPECT_EQ (L.knobs[4].label, Rectangle<int> (372, 232, 86, 14));
    // A row has five columns: index 4 ends the first at x 12 + 4 · 90 = 372, and index 5 starts
    // the second at x 12, 80 lower.
    EXPECT_EQ (L.knobs[5].label, Rectangle<int> (12, 312, 86, 14));
    EXPECT_EQ (L.knobs[8].slider, Rectangle<int> (282, 328, 86, 60));
    for (const auto& knob : L.knobs)
    {
        EXPECT_EQ (knob.textBoxWidth, 82);
        EXPECT_EQ (knob.textBoxHeight, 16);
    }

    // The quality parts and the delta button take the cell that the nine knobs leave free, the
    // fifth of the second row, at the same x as knob 4. Their block runs from 316 to 384 and is
    // centred in the row from 310 to 390.
    EXPECT_EQ (L.qualityCaption, Rectangle<int> (372, 316, 86, 14));
    EXPECT_EQ (L.qualityChoice, Rectangle<int> (374, 334, 82, 20));
    EXPECT_EQ (L.deltaButton, Rectangle<int> (392, 362, 46, 22));
}

TEST (EditorLayout, EveryPlaceAtAFewSizesIsPinned)
{
    // describe returns a std::string, so the const char* from the table is compared as text and
    // not as a pointer.
    for (const auto& c : kGoldenCases)
        EXPECT_EQ (describe (computeEditorLayout (c.w, c.h)), c.places) << c.w << " x " << c.h;
}

TEST (EditorLayout, NothingOverlapsOrLeavesTheWindowAtAnyAllowedSize)
{
    // The sweep has to hit the upper limits as well: 640 to 1280 is 16 steps of 40 and 380 to 760
    // is 19 steps of 20, which makes 17 · 20 = 340 sizes. With a step that does not divide the
    // span, the largest window would drop out of the test.
    for (int w = 640; w <= 1280; w += 40)
    {
        for (int h = 380; h <= 760; h += 20)
        {
            SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
            const auto L = computeEditorLayout (w, h);

            // The badges are left out because they lie on the display and would count as
            // overlapping it. The order sets the numbers in the failure messages: 0 to 12 are the
            // parts listed here, then the label and slider of knob k follow as 13 + 2k and 14 +
            // 2k.
            std::vector<Rectangle<int>> parts = { L.modeChoice,   L.roleChoice,   L.abButtonA,      L.abButtonB,
                                                  L.abCopyButton, L.presetBox,    L.display,        L.busHealth,
                                                  L.statusLabel,  L.latencyLabel, L.qualityCaption, L.qualityChoice,
                                                  L.deltaButton };
            for (const auto& knob : L.knobs)
            {
                parts.push_back (knob.label);
                parts.push_back (knob.slider);
            }

            const Rectangle<int> window (0, 0, w, h);
            for (size_t i = 0; i < parts.size(); ++i)
            {
                // Needed for each part beside the pair check: overlaps answers false for an empty
                // rectangle, so a part shrunk to nothing would otherwise go unnoticed.
                EXPECT_FALSE (parts[i].isEmpty()) << "part " << i;
                EXPECT_TRUE (window.contains (parts[i])) << "part " << i;
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE (overlaps (parts[i], parts[j])) << "parts " << i << " and " << j;
            }

            // The badges sit inside the display's top right corner.
            EXPECT_TRUE (L.display.contains (L.modeBadge));
            EXPECT_TRUE (L.display.contains (L.deltaBadge));
            EXPECT_FALSE (overlaps (L.modeBadge, L.deltaBadge));

            // Knobs stay within 24..64 · s wherever the row has room for them.
            const float s = L.scale;
            // The knob has to fit both the slider's width and the height left beside the value
            // box, so the smaller one counts. At 640 x 380 that is the smaller of 76 and 54 - 14 =
            // 40, against a lower limit of 24 · 0.8889 = 21.3, rounded to 21.
            const int knobSide =
                juce::jmin (L.knobs[0].slider.getWidth(), L.knobs[0].slider.getHeight() - L.knobs[0].textBoxHeight);
            EXPECT_GE (knobSide, scaledPx (24.0f, s));
            EXPECT_GE (L.display.getHeight(), scaledPx (90.0f, s));
        }
    }
}

TEST (EditorLayout, DisplayKeepsItsMinimumUnlessTheBodyIsSmaller)
{
    // A host forcing 720 × 200 leaves 135 px above the status line; the display still gets 90 · s.
    const auto low = computeEditorLayout (720, 200);
    // The height gives 200 / 420 = 0.476, which the floor raises to 0.85; the minimum display
    // height is therefore 90 · 0.85 = 76.5 before rounding.
    EXPECT_EQ (low.scale, 0.85f);
    EXPECT_EQ (low.display.getHeight(), scaledPx (90.0f, 0.85f));

    // So small that the body cannot hold it: the display takes what is there, nothing negative.
    const auto tiny = computeEditorLayout (720, 100);
    // The golden case for this size has a display of 35. It uses up the whole body, so the bus
    // health and the knobs must end at a height of 0 instead of a negative one.
    EXPECT_LT (tiny.display.getHeight(), scaledPx (90.0f, 0.85f));
    EXPECT_GE (tiny.busHealth.getHeight(), 0);
    for (const auto& knob : tiny.knobs)
        EXPECT_GE (knob.slider.getHeight(), 0);

    // With no window at all the margins alone are larger than the space, so width and height have
    // to stop at 0.
    const auto none = computeEditorLayout (0, 0);
    EXPECT_EQ (none.header.getWidth(), 0);
    EXPECT_EQ (none.display.getHeight(), 0);
}

TEST (EditorLayout, KnobsNeverGrowBeyondTheirLargestSize)
{
    const auto L = computeEditorLayout (1280, 760);
    const float s = L.scale;
    // Block = value box + label + gap + knob; the knob part is capped at 64 · s.
    const int knob = L.knobs[0].slider.getHeight() - L.knobs[0].textBoxHeight;
    // At this size the slider is 106 and its value box 28 high, so the knob part is 78. The limit
    // is 64 · 1.7778 = 113.8, rounded to 114.
    EXPECT_LE (knob, scaledPx (64.0f, s));
    EXPECT_EQ (L.knobs[0].textBoxHeight, scaledPx (16.0f, s));
}

//==============================================================================
using bw::test::EditorTest;

// Compares the open editor with a layout computed here separately. The scale at 1000 x 600 is
// 1.3889, so a part left at scale 1 fails.
TEST_F (EditorTest, ChildrenTakeTheComputedPlaces)
{
    auto& e = open();
    e.editor.setSize (1000, 600);
    const auto L = computeEditorLayout (1000, 600);

    EXPECT_EQ (e.presetBox.getBounds(), L.presetBox);
    // Both views get the same rectangle, so either one can fill the display's place.
    EXPECT_EQ (e.spectrumView.getBounds(), L.display);
    EXPECT_EQ (e.matrixView.getBounds(), L.display);
    EXPECT_EQ (e.busHealthView.getBounds(), L.busHealth);
    EXPECT_EQ (e.qualityChoice->getBounds(), L.qualityChoice);
    // controls follows the order of kControlDefs, and L.knobs has to follow it too, or index 3
    // would mean two different knobs.
    EXPECT_EQ (e.controls[3].slider.getBounds(), L.knobs[3].slider);
    EXPECT_EQ (e.controls[3].slider.getTextBoxWidth(), L.knobs[3].textBoxWidth);
    EXPECT_EQ (e.editor.getHeaderArea(), L.header);

    // The scale reaches every scaled part of the window.
    EXPECT_FLOAT_EQ (e.editor.getScale(), L.scale);
    EXPECT_FLOAT_EQ (e.lookAndFeel.scale, L.scale);
    EXPECT_FLOAT_EQ (e.spectrumView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.matrixView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.busHealthView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.modeChoice->scale, L.scale);
    EXPECT_FLOAT_EQ (e.roleChoice->scale, L.scale);
    EXPECT_FLOAT_EQ (e.qualityChoice->scale, L.scale);
    // Font heights are not rounded to whole pixels as the places are: 10 · 1.3889 stays 13.889,
    // hence the float comparison.
    EXPECT_FLOAT_EQ (e.controls[0].label.getFont().getHeight(), 10.0f * L.scale);
    EXPECT_FLOAT_EQ (e.statusLabel.getFont().getHeight(), 10.5f * L.scale);
    EXPECT_FLOAT_EQ (e.modeBadge.getFont().getHeight(), 9.5f * L.scale);
}

// Width and height are clamped separately, to 640..1280 and 380..760: 2000 x 200 is stored as 1280
// x 380, and 500 x 1000 as 640 x 760.
TEST_F (EditorTest, EveryResizeIsStoredInTheProcessorClamped)
{
    struct Case
    {
        int w, h, storedW, storedH;
    };
    const Case cases[] = {
        { 1000, 600, 1000, 600 }, { 640, 380, 640, 380 },   { 2000, 200, 1280, 380 },
        { 500, 1000, 640, 760 },  { 1280, 760, 1280, 760 },
    };

    auto& e = open();
    // JUCE reports a resize only when the size really changes, so each row has to differ from the
    // one before it to test anything.
    for (const auto& c : cases)
    {
        // setSize is what a host does; it bypasses the window's own limits.
        e.editor.setSize (c.w, c.h);
        EXPECT_EQ (processor->getEditorWidth(), c.storedW) << c.w << " x " << c.h;
        EXPECT_EQ (processor->getEditorHeight(), c.storedH) << c.w << " x " << c.h;
    }
}

TEST_F (EditorTest, TheCornerResizerKeepsTheWindowWithinItsLimits)
{
    auto& e = open();
    auto* constrainer = e.editor.getConstrainer();
    // Ends the test here if there is no constrainer, since the lines below use the pointer.
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 640);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1280);
    EXPECT_EQ (constrainer->getMinimumHeight(), 380);
    EXPECT_EQ (constrainer->getMaximumHeight(), 760);
    EXPECT_TRUE (e.editor.isResizable());

    // Unlike setSize, this call goes through the constrainer, which brings both sides back to
    // their nearest limit.
    e.editor.setBoundsConstrained ({ 0, 0, 3000, 100 });
    EXPECT_EQ (e.editor.getWidth(), 1280);
    EXPECT_EQ (e.editor.getHeight(), 380);
}
