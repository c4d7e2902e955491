/*
 * Checks a spectrum display from incoming frames to finished pixels. Frames of own level, peer
 * level and gain reduction go in through pushFrame, which smooths and clamps them into per-band
 * arrays that the drawing and the hover read-out then use. The middle tests pin the geometry: plot
 * margins, the logarithmic frequency axis, the level axis, curve shape and the mapping from mouse
 * position to band. The rendering tests compare whole images or sampled pixels with a plain card
 * or a baseline image. Many expected numbers assume a 400 x 200 view at scale 1, whose plot starts
 * at (32, 8) and measures 340 x 175.
 */
#include "ui/TrackSpectrumView.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace bw::ui;
using bw::test::mouseEventAt;
using bw::test::nearColour;

namespace
{
constexpr int kBands = bw::kNumBands;

struct Frame
{
    double timeMs;
    float ownDb, peerDb, grDb;
};

// Gives each band the same values, so a case can be checked on a few sample bands.
void push (SpectrumView& view, const Frame& f)
{
    float own[kBands], peers[kBands], gr[kBands];
    std::fill (own, own + kBands, f.ownDb);
    std::fill (peers, peers + kBands, f.peerDb);
    std::fill (gr, gr + kBands, f.grDb);
    view.pushFrame (own, peers, gr, f.timeMs);
}

// The fixed time is enough because callers push a single frame into a new view, where a rise in
// level shows at once and nothing has been smoothed yet.
void pushBands (SpectrumView& view, const float* own, const float* peers, const float* gr)
{
    view.pushFrame (own, peers, gr, 1000.0);
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
} // namespace

//==============================================================================
TEST (SpectrumView, StartsSilentWithNoReduction)
{
    SpectrumView view;
    for (int i = 0; i < kBands; ++i)
    {
        EXPECT_EQ (view.spurDb[i], -120.0f);
        EXPECT_EQ (view.peakDb[i], -120.0f);
        EXPECT_EQ (view.peersDb[i], -120.0f);
        EXPECT_EQ (view.grDb[i], 0.0f);
    }
    EXPECT_EQ (view.hoverX, -1);
    // Zero stands for no frame received yet; the first-frame test below depends on it.
    EXPECT_EQ (view.lastFrameMs, 0.0);
}

// Level smoothing counts frames while the peak's hold and fall use the time stamps, so the cases
// vary both. Each case starts from a new view, and its expected values describe the state after
// the last frame.
TEST (SpectrumView, FramesSmoothTheLevelAndHoldPeaks)
{
    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
        float spur, peak, peer, gr;
    };
    // A fall covers 35 % of the remaining distance per frame, so 0 towards -20 gives -7, and two
    // frames from 0 towards -60 give -60 + 0.65 * 0.65 * 60 = -34.65. Peaks are held up to and
    // including 3000 ms, then drop by 24 dB per second: 200 ms gives -4.8, and a 2500 ms gap
    // counts as 250 ms and gives -6. In the row where the peak meets the level, that drop of 6
    // stops at the smoothed level of -0.5775.
    const Case cases[] = {
        { "a rise shows at once", { { 1000, -10, -120, 0 } }, -10, -10, -120, 0 },
        { "a fall moves 35 % of the way per tick", { { 1000, 0, -120, 0 }, { 1033, -20, -120, 0 } }, -7, 0, -120, 0 },
        { "levels above +12 dB are pinned", { { 1000, 40, -120, 0 } }, 12, 12, -120, 0 },
        { "levels below -120 dB are pinned", { { 1000, -300, -120, 0 } }, -120, -120, -120, 0 },
        { "a broken level reads as silence", { { 1000, kNan, -120, 0 } }, -120, -120, -120, 0 },
        { "the peak holds for 3 s",
          { { 1000, 0, -120, 0 }, { 2000, -60, -120, 0 }, { 4000, -60, -120, 0 } },
          -60 + 0.65f * 0.65f * 60,
          0,
          -120,
          0 },
        { "then falls at 24 dB/s",
          { { 1000, 0, -120, 0 }, { 2000, -60, -120, 0 }, { 3900, -60, -120, 0 }, { 4100, -60, -120, 0 } },
          -60 + 0.65f * 0.65f * 0.65f * 60,
          -24 * 0.2f,
          -120,
          0 },
        { "a gap over 250 ms counts as 250 ms",
          { { 1000, 0, -120, 0 }, { 2000, -60, -120, 0 }, { 4500, -60, -120, 0 } },
          -60 + 0.65f * 0.65f * 60,
          -6,
          -120,
          0 },
        { "the peak never falls below the level",
          { { 1000, 0, -120, 0 }, { 1033, -1, -120, 0 }, { 4500, -1, -120, 0 } },
          -0.35f - 0.65f * 0.35f,
          -0.35f - 0.65f * 0.35f,
          -120,
          0 },
        { "peers pass through unchanged", { { 1000, -120, 20, 0 }, { 1033, -120, -300, 0 } }, -120, -120, -300, 0 },
        { "reductions are never negative", { { 1000, -120, -120, -3 } }, -120, -120, -120, 0 },
        { "a broken reduction shows none", { { 1000, -120, -120, kNan } }, -120, -120, -120, 0 },
        { "reductions pass through", { { 1000, -120, -120, 25 } }, -120, -120, -120, 25 },
    };

    for (const auto& c : cases)
    {
        SpectrumView view;
        for (const auto& f : c.frames)
            push (view, f);

        // The first, one inner and the last band, so a loop that stops short is noticed.
        for (int i : { 0, 17, kBands - 1 })
        {
            EXPECT_NEAR (view.spurDb[i], c.spur, 1.0e-3) << c.what;
            EXPECT_NEAR (view.peakDb[i], c.peak, 1.0e-3) << c.what;
            // Peers and reductions are not smoothed, so they are compared exactly, unlike the two
            // values above.
            EXPECT_EQ (view.peersDb[i], c.peer) << c.what;
            EXPECT_EQ (view.grDb[i], c.gr) << c.what;
        }
        EXPECT_EQ (view.lastFrameMs, c.frames.back().timeMs) << c.what;
    }
}

TEST (SpectrumView, FirstFrameCountsAsOneTick)
{
    // A held peak that is already old when the first frame arrives falls by one 33 ms step.
    SpectrumView view;
    // Only the peak is set; its time stays 0, which makes it 5000 ms old when the frame arrives
    // and so past the 3 s hold.
    view.peakDb[0] = 0.0f;
    push (view, { 5000, -120, -120, 0 });
    // One 33 ms step gives -0.792. Measuring the gap from lastFrameMs, which is still 0, would hit
    // the 250 ms limit and give -6 instead.
    EXPECT_NEAR (view.peakDb[0], -24.0f * 0.033f, 1.0e-4);
    // A falling peak keeps its old time, otherwise each step down would start a new hold.
    EXPECT_EQ (view.peakTimeMs[0], 0.0);
    EXPECT_EQ (view.peakTimeMs[1], 5000.0) << "bands whose level reached the peak restart their hold";
}

//==============================================================================
TEST (SpectrumView, PlotAreaKeepsItsMarginsWithinTheRoom)
{
    struct Case
    {
        float w, h, s;
        juce::Rectangle<float> expected;
    };
    // The margins are 32 left, 8 top, 28 right and 17 bottom, each multiplied by the scale: at 1.8
    // the width is 400 - 57.6 - 50.4 = 292. When a view is too small, width and height stop at 0
    // and the origin stays within the view, as in the 20 x 5 case.
    const Case cases[] = {
        { 400, 200, 1.0f, { 32, 8, 340, 175 } }, { 400, 200, 1.8f, { 57.6f, 14.4f, 292, 155 } },
        { 50, 30, 1.0f, { 32, 8, 0, 5 } },       { 20, 5, 1.0f, { 20, 5, 0, 0 } },
        { 0, 0, 1.0f, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto p = SpectrumView::plotAreaFor (c.w, c.h, c.s);
        EXPECT_NEAR (p.getX(), c.expected.getX(), 1.0e-3) << c.w << "x" << c.h << " @" << c.s;
        EXPECT_NEAR (p.getY(), c.expected.getY(), 1.0e-3) << c.w << "x" << c.h << " @" << c.s;
        EXPECT_NEAR (p.getWidth(), c.expected.getWidth(), 1.0e-3) << c.w << "x" << c.h << " @" << c.s;
        EXPECT_NEAR (p.getHeight(), c.expected.getHeight(), 1.0e-3) << c.w << "x" << c.h << " @" << c.s;
    }
}

TEST (SpectrumView, AxesMapFrequencyAndLevelOntoThePlot)
{
    const juce::Rectangle<float> plot (32, 8, 340, 175);
    EXPECT_NEAR (SpectrumView::xForHz (plot, 40.0), 32.0f, 1.0e-3);
    EXPECT_NEAR (SpectrumView::xForHz (plot, 18000.0), 372.0f, 1.0e-3);
    // The axis runs logarithmically from 40 to 18000 Hz, a ratio of 450, so its midpoint is 40
    // times the square root of 450, and x is 32 + 170 = 202.
    EXPECT_NEAR (SpectrumView::xForHz (plot, 40.0 * std::sqrt (450.0)), 202.0f, 1.0e-3);

    EXPECT_NEAR (SpectrumView::yForDb (plot, 6.0f), 8.0f, 1.0e-3);
    EXPECT_NEAR (SpectrumView::yForDb (plot, -72.0f), 183.0f, 1.0e-3);
    // The level axis spans 78 dB from 6 down to -72, so -33 is exactly halfway: 8 + 87.5 = 95.5.
    EXPECT_NEAR (SpectrumView::yForDb (plot, -33.0f), 95.5f, 1.0e-3);
    EXPECT_NEAR (SpectrumView::yForDb (plot, 20.0f), 8.0f, 1.0e-3) << "pinned to the top";
    EXPECT_NEAR (SpectrumView::yForDb (plot, -120.0f), 183.0f, 1.0e-3) << "pinned to the bottom";
}

TEST (SpectrumView, LevelLabelsUseTheTypographicMinus)
{
    EXPECT_EQ (SpectrumView::levelAxisLabel (0), juce::String ("0"));
    // The literal is split because a hex escape takes in all hex digits that follow it; joined up,
    // the 6 and 0 would become part of the last byte.
    EXPECT_EQ (SpectrumView::levelAxisLabel (-60), juce::String::fromUTF8 ("\xe2\x88\x92"
                                                                           "60"));
    EXPECT_EQ (SpectrumView::levelAxisLabel (-20), juce::String::fromUTF8 ("−20"));
    EXPECT_FALSE (SpectrumView::levelAxisLabel (-40).containsChar ('-'));
}

TEST (SpectrumView, FrequencyLabelsAreInsideTheAxis)
{
    double previous = 40.0;
    // Starting from 40 makes the first label lie strictly inside the axis, and each later one must
    // be higher than the one before.
    for (const auto& row : SpectrumView::kFreqLabels)
    {
        EXPECT_GT (row.hz, previous) << row.text;
        EXPECT_LT (row.hz, 18000.0) << row.text;
        previous = row.hz;
    }
    EXPECT_STREQ (SpectrumView::kFreqLabels[4].text, "1k");
    EXPECT_STREQ (SpectrumView::kFreqLabels[7].text, "10k");
}

TEST (SpectrumView, CurveControlPointsNeverLeaveThePlot)
{
    // Pairs of points on alternate edges: an unclamped Catmull-Rom spline overshoots at every step.
    juce::Point<float> points[SpectrumView::kPoints];
    // The heights run 183, 183, 8, 8, 183 and so on. Without clamping, the control point after the
    // third point would be at 8 + (8 - 183) / 6 = -21.2, well above the plot.
    for (int j = 0; j < SpectrumView::kPoints; ++j)
        points[j] = { 10.0f * (float) j, ((j / 2) % 2) != 0 ? 8.0f : 183.0f };

    const auto path = SpectrumView::smoothedPath (points, 8.0f, 183.0f);
    // JUCE includes the control points in a path's bounds, so these checks are stricter than
    // looking at the drawn curve alone.
    const auto bounds = path.getBounds();
    EXPECT_GE (bounds.getY(), 8.0f);
    EXPECT_LE (bounds.getBottom(), 183.0f);
    // The curve must also end and begin exactly on the given points, so clamping may not move
    // them.
    EXPECT_EQ (path.getCurrentPosition(), points[SpectrumView::kPoints - 1]);
    EXPECT_TRUE (path.getPointAlongPath (0.0f).getDistanceFrom (points[0]) < 1.0e-3f);

    // Collinear, evenly spaced points give a straight line through them.
    for (int j = 0; j < SpectrumView::kPoints; ++j)
        points[j] = { 10.0f * (float) j, 100.0f };
    const auto flat = SpectrumView::smoothedPath (points, 8.0f, 183.0f).getBounds();
    EXPECT_FLOAT_EQ (flat.getY(), 100.0f);
    EXPECT_FLOAT_EQ (flat.getHeight(), 0.0f);
}

//==============================================================================
TEST (SpectrumView, HoverReadOutNamesFrequencyLevelReductionAndPeer)
{
    struct Case
    {
        int hoverX;
        float spurDb, grDb, peerDb;
        const char* expected;
    };
    // 400 x 200 at scale 1: the plot runs from x 32 to 372.
    const Case cases[] = {
        { 250, -23.4f, 3.0f, -18.2f, "2.01 kHz  ·  -23.4 dB  ·  GR 3.0 dB  ·  Peer -18.2 dB" },
        { 32, -40.0f, 0.0f, -72.0f, "40 Hz  ·  -40.0 dB  ·  GR 0.0 dB" },
        { 100, -119.0f, 0.0f, -71.9f, "136 Hz  ·  – dB  ·  GR 0.0 dB  ·  Peer -71.9 dB" },
        { 223, -118.9f, 12.26f, -120.0f, "1.24 kHz  ·  -118.9 dB  ·  GR 12.3 dB" },
        { 300, 4.0f, 0.5f, -10.0f, "4.94 kHz  ·  4.0 dB  ·  GR 0.5 dB  ·  Peer -10.0 dB" },
        { 371, -50.0f, 0.0f, -120.0f, "17.7 kHz  ·  -50.0 dB  ·  GR 0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SpectrumView view;
        view.setSize (400, 200);
        view.hoverX = c.hoverX;
        // Needs both the size and hoverX set first. The values then go into this one band, so a
        // read-out taken from a neighbour would show the silent defaults.
        const int band = view.hoverBand();
        view.spurDb[band] = c.spurDb;
        view.grDb[band] = c.grDb;
        view.peersDb[band] = c.peerDb;
        EXPECT_EQ (view.hoverText(), juce::String::fromUTF8 (c.expected)) << "x " << c.hoverX;
    }
}

TEST (SpectrumView, HoverBandCoversTheWholePlot)
{
    SpectrumView view;
    view.setSize (400, 200);
    struct Case
    {
        int x, band;
    };
    // A band is 340 / 32 = 10.625 pixels wide, so x 42 is still band 0 and x 43 is band 1. At the
    // right edge, 372, the division gives 32 and is clamped to the last band, 31.
    for (const auto& c : { Case{ 32, 0 }, Case{ 42, 0 }, Case{ 43, 1 }, Case{ 202, 16 }, Case{ 371, 31 },
                           Case{ 372, 31 }, Case{ -1, -1 } })
    {
        view.hoverX = c.x;
        EXPECT_EQ (view.hoverBand(), c.band) << "x " << c.x;
    }
    view.hoverX = -1;
    EXPECT_TRUE (view.hoverText().isEmpty());
}

TEST (SpectrumView, MouseHoversOnlyInsideThePlot)
{
    SpectrumView view;
    view.setSize (400, 200);
    struct Case
    {
        float x, y;
        int hoverX;
    };
    // The left and top edges belong to the plot, the right and bottom edges do not. The test uses
    // the exact position before it is cut to a whole pixel: 31.9 is outside, while 371.2 is inside
    // and stored as 371.
    const Case cases[] = {
        { 100.25f, 50.0f, 100 }, { 32.0f, 8.0f, 32 },  { 371.2f, 182.9f, 371 }, { 31.9f, 50.0f, -1 },
        { 372.0f, 50.0f, -1 },   { 100.0f, 7.9f, -1 }, { 100.0f, 183.0f, -1 },
    };
    for (const auto& c : cases)
    {
        view.mouseMove (mouseEventAt (view, c.x, c.y));
        EXPECT_EQ (view.hoverX, c.hoverX) << c.x << ", " << c.y;
    }

    view.mouseMove (mouseEventAt (view, 200.0f, 100.0f));
    // The pointer was inside the plot just before, so the -1 has to come from the exit.
    view.mouseExit (mouseEventAt (view, 500.0f, 100.0f));
    EXPECT_EQ (view.hoverX, -1);
}

//==============================================================================
namespace
{
// Holds one set of band values that tests change between renders. The constructor sets them to
// silence with no reduction, which also makes a first render usable as a baseline without curves
// or bars.
class SpectrumRender : public ::testing::Test
{
protected:
    static constexpr int w = 400, h = 200;

    SpectrumRender()
    {
        std::fill (std::begin (own), std::end (own), -120.0f);
        std::fill (std::begin (peers), std::end (peers), -120.0f);
        std::fill (std::begin (gr), std::end (gr), 0.0f);
    }

    // Builds a new view each time, so no smoothing or held peak carries over and two images differ
    // only through the band arrays.
    juce::Image render()
    {
        SpectrumView view;
        pushBands (view, own, peers, gr);
        return bw::test::renderComponent (view, w, h);
    }

    // The plot of a 400 x 200 view at scale 1 and band centres in it.
    const juce::Rectangle<float> plot{ 32, 8, 340, 175 };
    // Band 20 is centred at 32 + 10.625 * 20.5 = 249.8, so column 250. The 32 is written out here
    // and has to match kBands.
    int bandCentreX (int band) const
    {
        return juce::roundToInt (plot.getX() + plot.getWidth() / 32.0f * (band + 0.5f));
    }

    float own[kBands], peers[kBands], gr[kBands];
};
} // namespace

TEST_F (SpectrumRender, TinyViewsShowOnlyTheCard)
{
    for (int i = 0; i < kBands; ++i)
    {
        // Loud values, so that a plot drawn by mistake would differ visibly from the bare card.
        own[i] = -20.0f;
        peers[i] = -10.0f;
        gr[i] = 6.0f;
    }
    struct Case
    {
        int w, h;
        bool onlyCard;
    };
    // Both limits must be met: 80 wide and 45 high. At that size the margins leave a plot of 20 x
    // 20.
    for (const auto& c : { Case{ 79, 45, true }, Case{ 80, 44, true }, Case{ 30, 20, true }, Case{ 80, 45, false } })
    {
        SpectrumView view;
        pushBands (view, own, peers, gr);
        const auto image = bw::test::renderComponent (view, c.w, c.h);
        EXPECT_EQ (bw::test::sameImage (image, bw::test::renderCardOnly (c.w, c.h, 1.0f)), c.onlyCard)
            << c.w << " x " << c.h;
    }
}

TEST_F (SpectrumRender, PlotSitsDarkerOnTheCard)
{
    const auto image = render();
    const auto card = bw::test::renderCardOnly (w, h, 1.0f);

    // Between grid lines, below the legend and above the curves at the bottom edge.
    const int x = juce::roundToInt (SpectrumView::xForHz (plot, 1450.0));
    const int y = juce::roundToInt (SpectrumView::yForDb (plot, -30.0f));
    const auto expected = card.getPixelAt (x, y).overlaidWith (col::bg.withAlpha ((juce::uint8) 0x73));
    EXPECT_TRUE (nearColour (image.getPixelAt (x, y), expected, 1)) << image.getPixelAt (x, y).toDisplayString (true);

    // The margins keep the card.
    EXPECT_EQ (image.getPixelAt (10, 100).getARGB(), card.getPixelAt (10, 100).getARGB());
    EXPECT_EQ (image.getPixelAt (w - 5, 100).getARGB(), card.getPixelAt (w - 5, 100).getARGB());
}

TEST_F (SpectrumRender, ReductionBarsHangFromTheTop)
{
    // Must be rendered before the loop changes gr, since the later comparisons need an image
    // without bars.
    const auto none = render();
    struct Case
    {
        float grDb;
        float reach; // fraction of the plot height the bar must cover; 0 for no bar
    };
    const int band = 20; // clear of the legend at the top left
    const int x = bandCentreX (band);
    // A bar covers the full height at 18 dB, so 9 dB reaches halfway and 30 dB is cut off at the
    // bottom. At 0.05 dB nothing is drawn yet.
    for (const auto& c :
         { Case{ 0.05f, 0.0f }, Case{ 0.0f, 0.0f }, Case{ 9.0f, 0.5f }, Case{ 18.0f, 1.0f }, Case{ 30.0f, 1.0f } })
    {
        gr[band] = c.grDb;
        const auto image = render();
        if (c.reach == 0.0f)
        {
            EXPECT_TRUE (bw::test::sameImage (image, none)) << c.grDb << " dB draws no bar";
            continue;
        }

        // Two pixels short of the end and, further down, three pixels past it, to stay clear of
        // the blended edge. For 9 dB the end is at 95.5, so rows 93 and 98 are sampled.
        const int lastCovered = (int) (plot.getY() + plot.getHeight() * c.reach) - 2;
        EXPECT_TRUE (bw::test::isAccentLike (image.getPixelAt (x, (int) plot.getY() + 1))) << c.grDb << " dB, top";
        EXPECT_TRUE (bw::test::isAccentLike (image.getPixelAt (x, lastCovered))) << c.grDb << " dB, end";
        const int below = (int) (plot.getY() + plot.getHeight() * c.reach) + 3;
        // A full-height bar ends at the plot's bottom, so there is no row below it to check.
        if (below < plot.getBottom())
        {
            EXPECT_FALSE (bw::test::isAccentLike (image.getPixelAt (x, below))) << c.grDb << " dB, below the end";
        }
        EXPECT_FALSE (bw::test::isAccentLike (image.getPixelAt (bandCentreX (band + 2), 20)))
            << "neighbours stay clear";
    }

    // Just above the threshold a bar exists, if only a sliver.
    gr[band] = 0.06f;
    EXPECT_FALSE (bw::test::sameImage (render(), none));
}

TEST_F (SpectrumRender, PeerCurveAppearsOnlyAboveTheFloor)
{
    const auto none = render();
    std::fill (std::begin (peers), std::end (peers), -72.0f);
    EXPECT_TRUE (bw::test::sameImage (render(), none)) << "peers at the floor draw nothing";

    // A single band just above the floor is enough to bring the curve back.
    peers[10] = -71.0f;
    const auto one = render();
    EXPECT_FALSE (bw::test::sameImage (one, none));

    peers[10] = -20.0f;
    const auto loud = render();
    const int x = bandCentreX (10);
    const int y = juce::roundToInt (SpectrumView::yForDb (plot, -20.0f));
    // Looks in a 3 x 3 block around column 144 and row 66, because rounding and smoothing of the
    // line can move its strongest pixel by one. The colour test asks for strong red with some blue
    // and little green.
    const int threatish = bw::test::countPixels (
        loud, { x - 1, y - 1, 3, 3 },
        [] (juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 80 && c.getGreen() < 120; });
    EXPECT_GT (threatish, 0) << "the peer curve passes through its band level";
}

TEST_F (SpectrumRender, LegendGivesWayToTheHoverReadOut)
{
    SpectrumView view;
    pushBands (view, own, peers, gr);
    // Both images come from the same view with no frame pushed in between, so hoverX is the only
    // thing that changes.
    const auto legend = bw::test::renderComponent (view, w, h);
    view.hoverX = 260; // between the 2 kHz and 3 kHz grid lines
    const auto hover = bw::test::renderComponent (view, w, h);

    // The hover line runs through the whole plot height.
    const auto card = bw::test::renderCardOnly (w, h, 1.0f);
    for (const int y : { 9, 120, 181 })
    {
        // Blended in drawing order, first the plot background over the card and then the line over
        // that. Rounding in two blends is why the tolerance below is 2.
        const auto plotBg = card.getPixelAt (260, y).overlaidWith (col::bg.withAlpha ((juce::uint8) 0x73));
        const auto expected = plotBg.overlaidWith (col::text.withAlpha ((juce::uint8) 0x40));
        EXPECT_TRUE (nearColour (hover.getPixelAt (260, y), expected, 2))
            << "y " << y << ": " << hover.getPixelAt (260, y).toDisplayString (true) << " vs "
            << expected.toDisplayString (true);
    }
    // The region ends before x 232, well left of the hover line at 260, so the line itself cannot
    // cause the difference.
    EXPECT_FALSE (bw::test::sameRegion (legend, hover, { 32, 8, 200, 20 })) << "the box replaces the legend";
}
