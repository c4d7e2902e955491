/*
 * Shows a track's spectrum with held peaks, the peers' levels and gain reduction bars on a
 * logarithmic frequency axis. pushFrame smooths each incoming frame into per-band arrays, and
 * paint reads those arrays without changing them. pushFrame does not request a repaint itself. The
 * mapping functions plotArea, xForHz and yForDb are shared by drawing and hover code, so a change
 * to one has to keep the others consistent. The mouse handlers store hoverX, where -1 means no
 * hover, and that value decides whether paint shows the legend or the readout.
 */
#include "ui/TrackSpectrumView.h"

#include "ui/KolvaneLookAndFeel.h"
#include "ui/Palette.h"

#include <cmath>

using namespace bw::ui;

namespace
{
constexpr float kFloorDb = -72.0f; // bottom of the level axis
constexpr float kTopDb = 6.0f;     // top of the level axis
// Reduction that fills the whole plot height. The 0, 6, 12 and 18 captions in drawAxes are written
// out by hand, so they have to change with this value.
constexpr float kGrFullScaleDb = 18.0f;
// Bands at or below this reduction get no bar.
constexpr float kMinShownGrDb = 0.05f;
// Share of the remaining gap closed by each pushFrame call, so the speed of the fall depends on
// how often frames arrive, unlike the peak fall, which uses elapsed time.
constexpr float kSpurFallPerTick = 0.35f;
constexpr double kPeakHoldMs = 3000.0;
constexpr double kPeakFallDbPerSecond = 24.0;
constexpr double kDefaultTickMs = 33.0; // the editor's refresh period
constexpr double kMaxTickMs = 250.0;    // a stalled UI must not drop the peaks in one step
} // namespace

// drawAxes draws these without a range check, so each frequency has to lie within the displayed
// span.
const SpectrumView::FreqLabel SpectrumView::kFreqLabels[8] = {
    { 50.0, "50" },   { 100.0, "100" }, { 250.0, "250" }, { 500.0, "500" },
    { 1000.0, "1k" }, { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" },
};

// With spurDb and peakDb both at silence, the first frame takes the branch that sets the peak and
// stamps its time, so the 0.0 in peakTimeMs is not used as a real time.
SpectrumView::SpectrumView()
{
    for (int i = 0; i < bw::kNumBands; ++i)
    {
        spurDb[i] = bw::kSilenceDb;
        peakDb[i] = bw::kSilenceDb;
        peakTimeMs[i] = 0.0;
        peersDb[i] = bw::kSilenceDb;
        grDb[i] = 0.0f;
    }
}

//==============================================================================
void SpectrumView::pushFrame (const float* ownDb, const float* peersDbIn, const float* reductionDb)
{
    pushFrame (ownDb, peersDbIn, reductionDb, juce::Time::getMillisecondCounterHiRes());
}

// The caller supplies the clock here, which makes the hold and fall timing independent of real
// time. All three arrays must hold kNumBands values.
void SpectrumView::pushFrame (const float* ownDb, const float* peersDbIn, const float* reductionDb, double nowMs)
{
    // A lastFrameMs of zero or less means there is no earlier frame, so one nominal tick is
    // assumed. A clock that steps backwards gives 0, which stops the peaks from rising.
    const double dtMs = lastFrameMs <= 0.0 ? kDefaultTickMs : juce::jlimit (0.0, kMaxTickMs, nowMs - lastFrameMs);
    lastFrameMs = nowMs;

    for (int i = 0; i < bw::kNumBands; ++i)
    {
        // A NaN level from a broken frame reads as silence instead of poisoning the smoothing.
        const float level = std::isnan (ownDb[i]) ? bw::kSilenceDb : juce::jlimit (bw::kSilenceDb, 12.0f, ownDb[i]);

        // Rises are taken at once and falls are eased: from -10 dB with a new level of -30 dB, the
        // next values are -17 and then -21.55.
        spurDb[i] = level > spurDb[i] ? level : spurDb[i] + kSpurFallPerTick * (level - spurDb[i]);

        // Equality counts as a new peak, so a steady level keeps renewing its hold time.
        if (spurDb[i] >= peakDb[i])
        {
            peakDb[i] = spurDb[i];
            peakTimeMs[i] = nowMs;
        }
        else if (nowMs - peakTimeMs[i] > kPeakHoldMs)
        {
            // After the hold, a 33 ms frame lowers the peak by 24 * 0.033 = 0.792 dB, and the 250
            // ms cap limits one step to 6 dB. The jmax stops the peak from dropping below the
            // current level.
            peakDb[i] = juce::jmax (spurDb[i], (float) (peakDb[i] - kPeakFallDbPerSecond * dtMs / 1000.0));
        }

        // Peer levels are stored unfiltered, NaN included. The code that reads them copes: yForDb
        // puts NaN at the bottom edge, and the comparisons with kFloorDb are false for it.
        peersDb[i] = peersDbIn[i];
        grDb[i] = std::isnan (reductionDb[i]) ? 0.0f : juce::jmax (reductionDb[i], 0.0f);
    }
}

//==============================================================================
juce::Rectangle<float> SpectrumView::plotArea() const noexcept
{
    return plotAreaFor ((float) getWidth(), (float) getHeight(), scale);
}

// Reserves margins of 32 left, 8 top, 28 right and 17 bottom, times the scale, for the axis
// captions. A 400 x 200 view at scale 1 yields a plot at (32, 8) of 340 x 175. Each margin is
// capped by the space still left, so width and height reach 0 on tiny views but do not go
// negative.
juce::Rectangle<float> SpectrumView::plotAreaFor (float w, float h, float s) noexcept
{
    const float x = juce::jmin (32.0f * s, w);
    const float y = juce::jmin (8.0f * s, h);
    const float width = (w - x) - juce::jmin (28.0f * s, w - x);
    const float height = (h - y) - juce::jmin (17.0f * s, h - y);
    return { x, y, width, height };
}

// Equal frequency ratios take equal widths: kLowestHz maps to the left edge and kLowestHz *
// kBandSpan to the right. The result is not clamped, and hz has to be positive because of the
// logarithm.
float SpectrumView::xForHz (const juce::Rectangle<float>& plot, double hz) noexcept
{
    return plot.getX() + plot.getWidth() * (float) (std::log (hz / bw::kLowestHz) / std::log (bw::kBandSpan));
}

float SpectrumView::yForDb (const juce::Rectangle<float>& plot, float db) noexcept
{
    if (std::isnan (db))
        return plot.getBottom();

    // The axis spans 78 dB, so -33 dB gives t = 39 / 78 = 0.5, the middle of the plot. Levels
    // outside the axis stick to its edges.
    const float t = juce::jlimit (0.0f, 1.0f, (db - kFloorDb) / (kTopDb - kFloorDb));
    return plot.getY() + plot.getHeight() * (1.0f - t);
}

// Joins the points with a Catmull-Rom spline written as cubic Béziers, so the curve passes through
// every point.
juce::Path SpectrumView::smoothedPath (const juce::Point<float> (&p)[kPoints], float yMin, float yMax)
{
    // Repeats the first and last point, giving the end segments the neighbours the formula needs.
    auto at = [&p] (int j) { return p[juce::jlimit (0, kPoints - 1, j)]; };
    // A cubic Bézier stays inside the hull of its control points, so limiting their y keeps the
    // curve within the range as long as the points are. With y values 100, 100, 40 and yMax 100,
    // the second control point of the first segment would be 110 and is pulled back to 100.
    auto clampY = [yMin, yMax] (juce::Point<float> c) { return c.withY (juce::jlimit (yMin, yMax, c.y)); };

    juce::Path path;
    path.startNewSubPath (p[0]);

    for (int j = 0; j < kPoints - 1; ++j)
    {
        const auto c1 = clampY (at (j) + (at (j + 1) - at (j - 1)) / 6.0f);
        const auto c2 = clampY (at (j + 1) - (at (j + 2) - at (j)) / 6.0f);
        path.cubicTo (c1, c2, at (j + 1));
    }

    return path;
}

// Uses the typographic minus sign instead of a hyphen, so -20 is built as that sign followed by
// "20".
juce::String SpectrumView::levelAxisLabel (int db)
{
    if (db >= 0)
        return juce::String (db);

    return juce::String::charToString ((juce::juce_wchar) 0x2212) + juce::String (-db);
}

//==============================================================================
double SpectrumView::hoverHz() const noexcept
{
    const auto plot = plotArea();
    // Inverse of xForHz. The clamp is needed because hoverX is a whole pixel and can fall slightly
    // outside a plot with fractional edges.
    const double t = juce::jlimit (0.0, 1.0, ((double) hoverX - plot.getX()) / (double) plot.getWidth());
    return bw::kLowestHz * std::pow (bw::kBandSpan, t);
}

int SpectrumView::hoverBand() const noexcept
{
    if (hoverX < 0)
        return -1;

    const auto plot = plotArea();
    const double t = juce::jlimit (0.0, 1.0, ((double) hoverX - plot.getX()) / (double) plot.getWidth());
    // At t = 1 the product equals kNumBands, one past the last index, hence the jmin.
    return juce::jmin ((int) (bw::kNumBands * t), bw::kNumBands - 1);
}

juce::String SpectrumView::hoverText() const
{
    if (hoverX < 0)
        return {};

    const double f = hoverHz();
    const int b = hoverBand();
    const auto separator = juce::String::fromUTF8 ("  ·  ");

    juce::String text;
    // Precision drops as the value grows: 437 Hz, 1.23 kHz, 12.3 kHz.
    if (f < 1000.0)
        text << juce::roundToInt (f) << " Hz";
    else
        text << juce::String (f / 1000.0, f < 10000.0 ? 2 : 1) << " kHz";

    text << separator;
    if (spurDb[b] > -119.0f)
        text << juce::String (spurDb[b], 1) << " dB";
    else
        text << juce::String::fromUTF8 ("– dB");

    text << separator << "GR " << juce::String (grDb[b], 1) << " dB";

    // Left out when the peer level is at or below the axis floor, the same threshold drawCurves
    // uses for the peer line.
    if (peersDb[b] > kFloorDb)
        text << separator << "Peer " << juce::String (peersDb[b], 1) << " dB";

    return text;
}

//==============================================================================
void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    const auto plot = plotArea();
    const auto pos = e.position;
    // Right and bottom edges are exclusive, so a plot of zero size is never hovered.
    const bool inside =
        pos.x >= plot.getX() && pos.x < plot.getRight() && pos.y >= plot.getY() && pos.y < plot.getBottom();
    const int x = inside ? e.getPosition().x : -1;

    // The readout depends on x alone, so vertical movement inside the plot needs no repaint.
    if (x != hoverX)
    {
        hoverX = x;
        repaint();
    }
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    if (hoverX >= 0)
    {
        hoverX = -1;
        repaint();
    }
}

//==============================================================================
void SpectrumView::paint (juce::Graphics& g)
{
    const float s = scale;
    KolvaneLookAndFeel::drawCard (g, getLocalBounds().toFloat(), 6.0f * s);

    const auto plot = plotArea();
    // Below 20 px either way only the card is drawn. The check also protects the hover code, which
    // divides by the plot width.
    if (plot.getWidth() < 20.0f || plot.getHeight() < 20.0f)
        return;

    g.setColour (col::bg.withAlpha ((juce::uint8) 0x73));
    g.fillRect (plot);

    // Has to come before the clip region is reduced, since the captions lie outside the plot.
    drawAxes (g, plot);

    juce::Graphics::ScopedSaveState clipState (g);
    g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (plot.getX()), juce::roundToInt (plot.getY()),
                                              juce::roundToInt (plot.getWidth()), juce::roundToInt (plot.getHeight())));

    const float bandW = plot.getWidth() / (float) bw::kNumBands;
    for (int i = 0; i < bw::kNumBands; ++i)
    {
        if (! (grDb[i] > kMinShownGrDb))
            continue;

        // Bars hang from the top edge: 9 dB of reduction reaches halfway down, and 18 dB or more
        // fills the height.
        const float barH = plot.getHeight() * juce::jmin (grDb[i] / kGrFullScaleDb, 1.0f);
        // Gaps of 0.18 band on both sides leave a bar of 0.64 band, centred on the x that
        // curvePoints uses for the same band.
        const float barX = plot.getX() + (float) i * bandW + 0.18f * bandW;
        g.setGradientFill (juce::ColourGradient (col::accent.withAlpha ((juce::uint8) 0xEB), barX, plot.getY(),
                                                 col::accent.withAlpha ((juce::uint8) 0x66), barX, plot.getY() + barH,
                                                 false));
        g.fillRect (juce::Rectangle<float> (barX, plot.getY(), 0.64f * bandW, barH));
    }

    drawCurves (g, plot);

    // The legend and the readout both measure their text with the graphics context's current font,
    // so it must be set before either is called.
    g.setFont (font (10.5f * s, false));
    const float x0 = plot.getX() + 6.0f * s;
    const float y0 = plot.getY() + 4.0f * s;
    const float rowH = 14.0f * s;
    if (hoverX >= 0)
        drawHoverReadout (g, plot, x0, y0, rowH);
    else
        drawLegend (g, x0, y0, rowH);
}

void SpectrumView::drawAxes (juce::Graphics& g, const juce::Rectangle<float>& plot) const
{
    const float s = scale;
    const float top = plot.getY();
    const float bottom = plot.getBottom();
    const float right = plot.getRight();

    g.setColour (col::grid.withMultipliedAlpha (0.45f));
    // Faint lines at 1 to 9 times each decade, skipping those outside the displayed span. The
    // labelled frequencies are drawn over them with a stronger line.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
    {
        for (int m = 1; m <= 9; ++m)
        {
            const double f = m * decade;
            if (f >= bw::kLowestHz && f <= bw::kLowestHz * bw::kBandSpan)
                g.drawVerticalLine (juce::roundToInt (xForHz (plot, f)), top, bottom);
        }
    }

    g.setFont (font (10.5f * s, false));
    for (const auto& label : kFreqLabels)
    {
        const float x = xForHz (plot, label.hz);
        g.setColour (col::grid);
        g.drawVerticalLine (juce::roundToInt (x), top, bottom);
        g.setColour (col::textFaint);
        g.drawText (label.text, juce::Rectangle<float> (x - 20.0f * s, bottom + 2.0f * s, 40.0f * s, 14.0f * s),
                    juce::Justification::centred, false);
    }

    g.setColour (col::textFaint.withAlpha ((juce::uint8) 0xB2));
    g.drawText ("Hz", juce::Rectangle<float> (right, bottom + 2.0f * s, 26.0f * s, 14.0f * s),
                juce::Justification::centredLeft, false);

    for (const int db : { -60, -40, -20, 0 })
    {
        const float y = yForDb (plot, (float) db);
        g.setColour (db == 0 ? col::grid.withMultipliedAlpha (1.8f) : col::grid);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), right);
        g.setColour (col::textFaint);
        g.drawText (levelAxisLabel (db),
                    juce::Rectangle<float> (plot.getX() - 30.0f * s, y - 7.0f * s, 26.0f * s, 14.0f * s),
                    juce::Justification::centredRight, false);
    }

    g.drawText ("dB", juce::Rectangle<float> (plot.getX() - 30.0f * s, bottom + 2.0f * s, 26.0f * s, 14.0f * s),
                juce::Justification::centredRight, false);

    // The reduction axis reads downwards from the top edge, like the bars.
    g.setColour (col::accent.withAlpha ((juce::uint8) 0x99));
    const float grX = right + 6.0f * s;
    const float grW = 22.0f * s;
    const float grH = 14.0f * s;
    g.drawText ("0", juce::Rectangle<float> (grX, top - 7.0f * s, grW, grH), juce::Justification::topLeft, false);
    g.drawText ("6", juce::Rectangle<float> (grX, top + plot.getHeight() / 3.0f - 7.0f * s, grW, grH),
                juce::Justification::centredLeft, false);
    g.drawText ("12", juce::Rectangle<float> (grX, top + 2.0f * plot.getHeight() / 3.0f - 7.0f * s, grW, grH),
                juce::Justification::centredLeft, false);
    g.drawText ("18", juce::Rectangle<float> (grX, bottom - 7.0f * s, grW, grH), juce::Justification::bottomLeft,
                false);
}

// Places each level at the centre of its band and repeats the first and last level at the plot
// edges, so the curve spans the full width. This fills the array exactly when kPoints is kNumBands
// + 2.
void SpectrumView::curvePoints (const float* db, const juce::Rectangle<float>& plot,
                                juce::Point<float> (&out)[kPoints]) const
{
    const float bandW = plot.getWidth() / (float) bw::kNumBands;
    out[0] = { plot.getX(), yForDb (plot, db[0]) };
    for (int i = 0; i < bw::kNumBands; ++i)
        out[i + 1] = { plot.getX() + bandW * ((float) i + 0.5f), yForDb (plot, db[i]) };
    out[kPoints - 1] = { plot.getRight(), yForDb (plot, db[bw::kNumBands - 1]) };
}

void SpectrumView::drawCurves (juce::Graphics& g, const juce::Rectangle<float>& plot) const
{
    const float s = scale;
    // One buffer serves all three curves; each path is built from it before it is refilled.
    juce::Point<float> points[kPoints];

    curvePoints (spurDb, plot, points);
    const auto spur = smoothedPath (points, plot.getY(), plot.getBottom());

    // The fill works on a copy closed along the bottom edge, because stroking that outline would
    // also draw the sides and the base.
    auto area = spur;
    area.lineTo (plot.getRight(), plot.getBottom());
    area.lineTo (plot.getX(), plot.getBottom());
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (col::spectrum.withAlpha ((juce::uint8) 0x4C), 0.0f, plot.getY(),
                                             col::spectrum.withAlpha ((juce::uint8) 0x08), 0.0f, plot.getBottom(),
                                             false));
    g.fillPath (area);

    g.setColour (col::spectrum.withAlpha ((juce::uint8) 0xF2));
    g.strokePath (spur, juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    curvePoints (peakDb, plot, points);
    g.setColour (col::text.withAlpha ((juce::uint8) 0x61));
    g.strokePath (smoothedPath (points, plot.getY(), plot.getBottom()),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The peer line is skipped entirely unless at least one band rises above the axis floor;
    // otherwise it would lie flat along the bottom edge.
    bool anyPeer = false;
    for (const float v : peersDb)
        anyPeer = anyPeer || v > kFloorDb;

    if (anyPeer)
    {
        curvePoints (peersDb, plot, points);
        g.setColour (col::threat.withAlpha ((juce::uint8) 0xEB));
        g.strokePath (smoothedPath (points, plot.getY(), plot.getBottom()),
                      juce::PathStrokeType (1.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void SpectrumView::drawLegend (juce::Graphics& g, float x0, float y0, float rowH) const
{
    const float s = scale;
    struct Entry
    {
        juce::Colour swatch;
        const char* label;
    };
    const Entry entries[] = {
        { col::spectrum, "Spur" },
        { col::text.withAlpha ((juce::uint8) 0x80), "Peak" },
        { col::threat, "Peers" },
        { col::accent, "GR" },
    };

    const auto f = g.getCurrentFont();
    // The size and both loop limits have to match the number of entries.
    float widths[4];
    float total = 6.0f * s;
    for (int k = 0; k < 4; ++k)
    {
        widths[k] = textWidth (f, entries[k].label);
        // An entry advances by 24 units plus its text: 12 up to the text and 12 after it. The same
        // step is used in the drawing loop, so the plate measured here fits what is drawn.
        total += 24.0f * s + widths[k];
    }

    g.setColour (col::bg.withAlpha ((juce::uint8) 0xB8));
    g.fillRoundedRectangle ({ x0 - 6.0f * s, y0 - 2.0f * s, total, rowH + 4.0f * s }, 3.0f * s);

    float x = x0;
    for (int k = 0; k < 4; ++k)
    {
        g.setColour (entries[k].swatch);
        g.fillRoundedRectangle ({ x, y0 + rowH / 2.0f - 1.5f * s, 9.0f * s, 3.0f * s }, 1.5f * s);
        g.setColour (col::textDim);
        g.drawText (entries[k].label, juce::Rectangle<float> (x + 12.0f * s, y0, widths[k] + 2.0f, rowH),
                    juce::Justification::centredLeft, false);
        x += 24.0f * s + widths[k];
    }
}

// Expects hoverX to be 0 or more, as paint ensures; otherwise hoverText would be empty.
void SpectrumView::drawHoverReadout (juce::Graphics& g, const juce::Rectangle<float>& plot, float x0, float y0,
                                     float rowH) const
{
    const float s = scale;
    g.setColour (col::text.withAlpha ((juce::uint8) 0x40));
    g.drawVerticalLine (hoverX, plot.getY(), plot.getBottom());

    const auto text = hoverText();
    const float tw = textWidth (g.getCurrentFont(), text);

    g.setColour (col::panelHi.withAlpha ((juce::uint8) 0xEB));
    // The extra 12 units give 6 of padding on each side, matching the text's offset from x0.
    g.fillRoundedRectangle ({ x0, y0 - 2.0f * s, tw + 12.0f * s, rowH + 4.0f * s }, 3.0f * s);

    g.setColour (col::text);
    g.drawText (text, juce::Rectangle<float> (x0 + 6.0f * s, y0 - 2.0f * s, tw, rowH + 4.0f * s),
                juce::Justification::centredLeft, false);
}
