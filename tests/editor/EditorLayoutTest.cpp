#include "editor/EditorLayout.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace bw::ui;
using juce::Rectangle;

namespace
{
struct ScaleCase
{
    int w, h;
    float scale;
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

bool overlaps (Rectangle<int> a, Rectangle<int> b)
{
    return ! a.isEmpty() && ! b.isEmpty() && a.intersects (b);
}
} // namespace

TEST (EditorLayout, ScaleAndPresetBoxWidthFollowTheWindowSize)
{
    for (const auto& c : kScaleCases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        const auto layout = computeEditorLayout (c.w, c.h);
        EXPECT_NEAR (layout.scale, c.scale, 0.0001f);
        EXPECT_EQ (layout.presetBox.getWidth(), c.presetBoxWidth);
    }
    EXPECT_EQ (editorScale (720, 420), 1.0f);
}

TEST (EditorLayout, ScaledSizesRoundHalvesToEven)
{
    // 0.5 steps land on even neighbours: 2.5 -> 2, 3.5 -> 4.
    EXPECT_EQ (scaledPx (5.0f, 0.5f), 2);
    EXPECT_EQ (scaledPx (7.0f, 0.5f), 4);
    EXPECT_EQ (scaledPx (10.0f, 0.8888889f), 9);
    EXPECT_EQ (scaledPx (28.0f, 1.7777778f), 50);
}

TEST (EditorLayout, DefaultSizePlacesEveryChildExactly)
{
    const auto L = computeEditorLayout (720, 420);

    EXPECT_EQ (L.header, Rectangle<int> (10, 10, 700, 28));
    EXPECT_EQ (L.modeChoice, Rectangle<int> (132, 14, 96, 20));
    EXPECT_EQ (L.roleChoice, Rectangle<int> (236, 14, 112, 20));
    EXPECT_EQ (L.presetBox, Rectangle<int> (516, 13, 194, 22));
    EXPECT_EQ (L.abCopyButton, Rectangle<int> (466, 14, 40, 20));
    EXPECT_EQ (L.abButtonB, Rectangle<int> (436, 14, 26, 20));
    EXPECT_EQ (L.abButtonA, Rectangle<int> (407, 14, 26, 20));

    EXPECT_EQ (L.display, Rectangle<int> (10, 47, 700, 175));
    EXPECT_EQ (L.modeBadge, Rectangle<int> (616, 59, 60, 17));
    EXPECT_EQ (L.deltaBadge, Rectangle<int> (550, 59, 60, 17));

    EXPECT_EQ (L.busHealth, Rectangle<int> (472, 230, 238, 160));
    EXPECT_EQ (L.statusLabel, Rectangle<int> (10, 394, 480, 16));
    EXPECT_EQ (L.latencyLabel, Rectangle<int> (490, 394, 220, 16));

    // Columns 90 wide from x 12, cells 86 wide; rows 80 high from y 230; blocks of 76 centred.
    EXPECT_EQ (L.knobs[0].label, Rectangle<int> (12, 232, 86, 14));
    EXPECT_EQ (L.knobs[0].slider, Rectangle<int> (12, 248, 86, 60));
    EXPECT_EQ (L.knobs[4].label, Rectangle<int> (372, 232, 86, 14));
    EXPECT_EQ (L.knobs[5].label, Rectangle<int> (12, 312, 86, 14));
    EXPECT_EQ (L.knobs[8].slider, Rectangle<int> (282, 328, 86, 60));
    for (const auto& knob : L.knobs)
    {
        EXPECT_EQ (knob.textBoxWidth, 82);
        EXPECT_EQ (knob.textBoxHeight, 16);
    }

    EXPECT_EQ (L.qualityCaption, Rectangle<int> (372, 316, 86, 14));
    EXPECT_EQ (L.qualityChoice, Rectangle<int> (374, 334, 82, 20));
    EXPECT_EQ (L.deltaButton, Rectangle<int> (392, 362, 46, 22));
}

TEST (EditorLayout, NothingOverlapsOrLeavesTheWindowAtAnyAllowedSize)
{
    for (int w = 640; w <= 1280; w += 40)
    {
        for (int h = 380; h <= 760; h += 20)
        {
            SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
            const auto L = computeEditorLayout (w, h);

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
    EXPECT_EQ (low.scale, 0.85f);
    EXPECT_EQ (low.display.getHeight(), scaledPx (90.0f, 0.85f));

    // So small that the body cannot hold it: the display takes what is there, nothing negative.
    const auto tiny = computeEditorLayout (720, 100);
    EXPECT_LT (tiny.display.getHeight(), scaledPx (90.0f, 0.85f));
    EXPECT_GE (tiny.busHealth.getHeight(), 0);
    for (const auto& knob : tiny.knobs)
        EXPECT_GE (knob.slider.getHeight(), 0);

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
    EXPECT_LE (knob, scaledPx (64.0f, s));
    EXPECT_EQ (L.knobs[0].textBoxHeight, scaledPx (16.0f, s));
}

//==============================================================================
using bw::test::EditorTest;

TEST_F (EditorTest, ChildrenTakeTheComputedPlaces)
{
    auto& e = open();
    e.setSize (1000, 600);
    const auto L = computeEditorLayout (1000, 600);

    EXPECT_EQ (e.presetBox.getBounds(), L.presetBox);
    EXPECT_EQ (e.spectrumView.getBounds(), L.display);
    EXPECT_EQ (e.matrixView.getBounds(), L.display);
    EXPECT_EQ (e.busHealthView.getBounds(), L.busHealth);
    EXPECT_EQ (e.qualityChoice->getBounds(), L.qualityChoice);
    EXPECT_EQ (e.controls[3].slider.getBounds(), L.knobs[3].slider);
    EXPECT_EQ (e.controls[3].slider.getTextBoxWidth(), L.knobs[3].textBoxWidth);
    EXPECT_EQ (e.headerArea, L.header);

    // The scale reaches every scaled part of the window.
    EXPECT_FLOAT_EQ (e.scale, L.scale);
    EXPECT_FLOAT_EQ (e.lookAndFeel.scale, L.scale);
    EXPECT_FLOAT_EQ (e.spectrumView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.matrixView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.busHealthView.scale, L.scale);
    EXPECT_FLOAT_EQ (e.modeChoice->scale, L.scale);
    EXPECT_FLOAT_EQ (e.roleChoice->scale, L.scale);
    EXPECT_FLOAT_EQ (e.qualityChoice->scale, L.scale);
    EXPECT_FLOAT_EQ (e.controls[0].label.getFont().getHeight(), 10.0f * L.scale);
    EXPECT_FLOAT_EQ (e.statusLabel.getFont().getHeight(), 10.5f * L.scale);
    EXPECT_FLOAT_EQ (e.modeBadge.getFont().getHeight(), 9.5f * L.scale);
}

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
    for (const auto& c : cases)
    {
        // setSize is what a host does; it bypasses the window's own limits.
        e.setSize (c.w, c.h);
        EXPECT_EQ (processor->editorWidth.load(), c.storedW) << c.w << " x " << c.h;
        EXPECT_EQ (processor->editorHeight.load(), c.storedH) << c.w << " x " << c.h;
    }
}

TEST_F (EditorTest, TheCornerResizerKeepsTheWindowWithinItsLimits)
{
    auto& e = open();
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 640);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1280);
    EXPECT_EQ (constrainer->getMinimumHeight(), 380);
    EXPECT_EQ (constrainer->getMaximumHeight(), 760);
    EXPECT_TRUE (e.isResizable());

    e.setBoundsConstrained ({ 0, 0, 3000, 100 });
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 380);
}
