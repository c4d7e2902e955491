/*
 * Draws one stem's card: a heading line and a plot with the mean reductions as hanging bars, the
 * processed levels as a filled curve and the original levels as a dashed one. drawStem sets up a
 * Plot, which turns Hz, dB and band numbers into pixels, and hands it to the helpers so that they
 * share one set of axes. The order of the calls is the stacking order, and the axes come before
 * the clip is narrowed, as their labels lie outside the plot.
 */
#include "tools/render/PictureSpectrum.h"

#include "tools/render/PictureText.h"
#include "tools/render/Report.h"

#include "ui/KolvaneLookAndFeel.h"

#include <array>

namespace bw::render::picture
{
namespace col = bw::ui::col;

namespace
{
// There are two ways to an x position: frequencies are placed logarithmically, band numbers in
// slots of equal width.
struct Plot
{
    juce::Rectangle<float> area;

    float xOfHz (double hz) const
    {
        // 40 * 450 = 18000, so 40 Hz falls on the left edge and 18 kHz on the right; 1 kHz gives
        // log 25 / log 450 = 0.53 of the width. Nothing is clamped here, so callers have to pass
        // frequencies within the axis.
        return area.getX() + area.getWidth() * (float) (std::log (hz / 40.0) / std::log (450.0));
    }

    float yOfDb (float db) const
    {
        // Spans 78 dB from -72 at the bottom to +6 at the top, inverted because y grows downwards:
        // 0 dB lies 72 / 78 = 0.92 of the way up. Levels beyond either end stick to the edge.
        return area.getY() + area.getHeight() * (1.0f - juce::jlimit (0.0f, 1.0f, (db + 72.0f) / 78.0f));
    }

    float bandWidth() const { return area.getWidth() / bw::kNumBands; }
    float bandCentreX (int k) const { return area.getX() + bandWidth() * (k + 0.5f); }
};

// Catmull-Rom through the band centres, as Bézier segments, control points kept inside the plot.
juce::Path curveThrough (const Plot& plot, const BandFrame& levels)
{
    // Two extra points repeat the first and last band's level at the plot edges, so the curve runs
    // the full width instead of stopping half a band short on each side. The fill in drawStem
    // relies on this.
    std::array<juce::Point<float>, bw::kNumBands + 2> p;
    p[0] = { plot.area.getX(), plot.yOfDb (levels[0]) };
    for (int k = 0; k < bw::kNumBands; ++k)
        p[(size_t) k + 1] = { plot.bandCentreX (k), plot.yOfDb (levels[(size_t) k]) };
    p[bw::kNumBands + 1] = { plot.area.getRight(), plot.yOfDb (levels[bw::kNumBands - 1]) };

    const int last = (int) p.size() - 1;
    // Past either end the end point stands in for the missing neighbour, so the outer segments
    // need no special case.
    auto at = [&p, last] (int i) { return p[(size_t) juce::jlimit (0, last, i)]; };
    // A Bézier segment stays inside the hull of its four points. The curve points are already
    // limited by yOfDb, so limiting the control points as well keeps the overshoot beside a steep
    // step from leaving the plot.
    auto clampY = [&plot] (juce::Point<float> c)
    { return juce::Point<float> (c.x, juce::jlimit (plot.area.getY(), plot.area.getBottom(), c.y)); };

    juce::Path path;
    path.startNewSubPath (p[0]);
    for (int j = 0; j < last; ++j)
    {
        // A sixth of the distance between the two neighbours is the Catmull-Rom tangent in Bézier
        // form. Heights of 100, 100, 40, 40 give the middle segment control points at 100 - 60 / 6
        // = 90 and 40 + 60 / 6 = 50.
        const auto c1 = clampY (at (j) + (at (j + 1) - at (j - 1)) / 6.0f);
        const auto c2 = clampY (at (j + 1) - (at (j + 2) - at (j)) / 6.0f);
        path.cubicTo (c1, c2, at (j + 1));
    }
    return path;
}

void drawAxes (juce::Graphics& g, const Plot& plot)
{
    const auto& a = plot.area;
    g.setColour (col::bg.withAlpha ((juce::uint8) 0x73));
    g.fillRect (a);

    g.setColour (col::grid.withMultipliedAlpha (0.45f));
    // The loops reach beyond the axis on both sides; the check leaves lines from 40 Hz to 10 kHz,
    // as 20 kHz is already outside.
    for (double decade = 10.0; decade <= 10000.0; decade *= 10.0)
        for (int mul = 1; mul <= 9; ++mul)
        {
            const double f = mul * decade;
            if (f >= 40.0 && f <= 18000.0)
                g.fillRect ((float) juce::roundToInt (plot.xOfHz (f)), a.getY(), 1.0f, a.getHeight());
        }

    // Painted in full colour over the faint grid; 250 Hz is not among the grid's multiples and
    // gets its line here alone.
    static const std::pair<double, const char*> labels[] = { { 50, "50" },   { 100, "100" },  { 250, "250" },
                                                             { 500, "500" }, { 1000, "1k" },  { 2000, "2k" },
                                                             { 5000, "5k" }, { 10000, "10k" } };
    g.setFont (bw::ui::font (10.5f, false));
    for (const auto& [hz, text] : labels)
    {
        const float x = plot.xOfHz (hz);
        g.setColour (col::grid);
        g.fillRect ((float) juce::roundToInt (x), a.getY(), 1.0f, a.getHeight());
        g.setColour (col::textFaint);
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, a.getBottom() + 2.0f, 40.0f, 14.0f),
                    juce::Justification::centred, false);
    }
    g.setColour (col::textFaint.withAlpha ((juce::uint8) 0xB2));
    g.drawText ("Hz", juce::Rectangle<float> (a.getRight(), a.getBottom() + 2.0f, 26.0f, 14.0f),
                juce::Justification::centredLeft, false);

    for (const int db : { -60, -40, -20, 0 })
    {
        const float y = (float) juce::roundToInt (plot.yOfDb ((float) db));
        g.setColour (db == 0 ? col::grid.withMultipliedAlpha (1.8f) : col::grid);
        g.fillRect (a.getX(), y, a.getWidth(), 1.0f);
        g.setColour (col::textFaint);
        g.drawText (dbLabel (db), juce::Rectangle<float> (a.getX() - 30.0f, y - 7.0f, 26.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
    g.drawText ("dB", juce::Rectangle<float> (a.getX() - 30.0f, a.getBottom() + 2.0f, 26.0f, 14.0f),
                juce::Justification::centredRight, false);

    // This scale belongs to the bars: 0 at the top, 18 dB at the bottom, 6 and 12 at the thirds.
    // It has to match the division by 18 in drawStem.
    g.setColour (col::accent.withAlpha ((juce::uint8) 0x99));
    const float rx = a.getRight() + 6.0f;
    g.drawText ("0", juce::Rectangle<float> (rx, a.getY() - 7.0f, 22.0f, 14.0f), juce::Justification::topLeft, false);
    g.drawText ("6", juce::Rectangle<float> (rx, a.getY() + a.getHeight() / 3 - 7.0f, 22.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("12", juce::Rectangle<float> (rx, a.getY() + 2 * a.getHeight() / 3 - 7.0f, 22.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("18", juce::Rectangle<float> (rx, a.getBottom() - 7.0f, 22.0f, 14.0f), juce::Justification::bottomLeft,
                false);
}

void drawRegions (juce::Graphics& g, const Plot& plot)
{
    g.setFont (bw::ui::font (9.5f, false));
    for (int i = 0; i < kNumRegions; ++i)
    {
        const auto& region = kRegions[i];
        const float x0 = plot.area.getX() + plot.bandWidth() * region.firstBand;
        if (i > 0)
        {
            g.setColour (col::outlineHi.withAlpha ((juce::uint8) 0x80));
            g.fillRect (std::round (x0), plot.area.getY(), 1.0f, plot.area.getHeight());
        }
        g.setColour (col::textFaint);
        g.drawText (
            regionName (region),
            juce::Rectangle<float> (x0 + 4.0f, plot.area.getBottom() - 15.0f, plot.bandWidth() * 8 - 8.0f, 13.0f),
            juce::Justification::centredLeft, true);
    }

    // The gate both tracks of a pair must reach before they collide.
    const float gateY = plot.yOfDb (bw::kGateDb);
    g.setColour (col::textFaint.withAlpha ((juce::uint8) 0x90));
    const float dashes[] = { 3.0f, 3.0f };
    g.drawDashedLine (juce::Line<float> (plot.area.getX(), gateY, plot.area.getRight(), gateY), dashes, 2, 1.0f);
    g.drawText ("Gate", juce::Rectangle<float> (plot.area.getRight() - 40.0f, gateY - 13.0f, 36.0f, 12.0f),
                juce::Justification::centredRight, false);
}

void drawLegend (juce::Graphics& g, const Plot& plot)
{
    struct Entry
    {
        juce::Colour colour;
        const char* label;
    };
    // The colours repeat those drawStem uses for the dashed curve, the solid curve and the bars,
    // and have to change with them.
    const Entry entries[] = { { col::text.withAlpha ((juce::uint8) 0x99), "Original" },
                              { col::spectrum, "Bearbeitet" },
                              { col::accent, "Absenkung" } };
    const auto font = bw::ui::font (10.5f, false);
    g.setFont (font);
    const float x0 = plot.area.getX() + 6.0f, y0 = plot.area.getY() + 4.0f, r = 14.0f;
    // Measured first, because the backing is painted under the text. An entry takes 24 px plus its
    // label, 12 before the text and 12 after it, so labels of 40, 50 and 50 px make 6 + 72 + 140 =
    // 218. The drawing loop has to advance by the same step.
    float total = 6.0f;
    for (const auto& e : entries)
        total += 24.0f + bw::ui::textWidth (font, e.label);
    g.setColour (col::bg.withAlpha ((juce::uint8) 0xB8));
    g.fillRoundedRectangle (x0 - 6.0f, y0 - 2.0f, total, r + 4.0f, 3.0f);

    float x = x0;
    for (const auto& e : entries)
    {
        const float tw = bw::ui::textWidth (font, e.label);
        g.setColour (e.colour);
        g.fillRoundedRectangle (x, y0 + r / 2 - 1.5f, 9.0f, 3.0f, 1.5f);
        g.setColour (col::textDim);
        g.drawText (e.label, juce::Rectangle<float> (x + 12.0f, y0, tw + 2.0f, r), juce::Justification::centredLeft,
                    false);
        x += 24.0f + tw;
    }
}

} // namespace

void drawStem (juce::Graphics& g, juce::Rectangle<int> card, const StemResult& s)
{
    KolvaneLookAndFeel::drawCard (g, card.toFloat(), 6.0f);

    g.setFont (bw::ui::font (13.0f, true));
    g.setColour (col::text);
    const auto nameFont = bw::ui::font (13.0f, true);
    const auto name = shownName (s.outputName);
    // Capped at 40 % of the card, 246 px of 616, so that a long name leaves room for the settings
    // line, which ends 12 px before the right edge.
    const float nameWidth = juce::jmin (bw::ui::textWidth (nameFont, name), card.getWidth() * 0.4f);
    g.drawText (name, card.getX() + 12, card.getY() + 8, (int) nameWidth + 2, 18, juce::Justification::centredLeft,
                true);

    juce::String line = presetName (s.presetIndex) + middleDot() +
                        (s.isMaster() ? juce::String ("Master") : s.texts[0]) + middleDot() + "Prio " + s.texts[2] +
                        middleDot() + "Max Cut " + s.texts[4] + middleDot() + "Latenz " + juce::String (s.latency);
    g.setFont (bw::ui::font (11.0f, false));
    g.setColour (col::textDim);
    g.drawText (line, card.getX() + 22 + (int) nameWidth, card.getY() + 8, card.getWidth() - 34 - (int) nameWidth, 18,
                juce::Justification::centredLeft, true);

    // The margins hold what drawAxes writes around the plot: dB labels on the left, the reduction
    // scale on the right, frequencies below. A card of 616 by 240 px gives a plot of 546 by 184.
    Plot plot{ juce::Rectangle<float> ((float) card.getX() + 40.0f, (float) card.getY() + 34.0f,
                                       (float) card.getWidth() - 40.0f - 30.0f,
                                       (float) card.getHeight() - 34.0f - 22.0f) };
    drawAxes (g, plot);

    // The narrowed clip lasts until this object is destroyed at the end of the function, so it
    // does not reach the next card drawn on the same g.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plot.area.toNearestInt());

    for (int k = 0; k < bw::kNumBands; ++k)
    {
        const float gr = s.bandReductionDb[(size_t) k];
        // Written as a negation so that NaN is skipped as well.
        if (! (gr > 0.05f))
            continue;
        // 6 dB fills a third of the height, 184 * 6 / 18 = 61 px; from 18 dB on the bar fills it
        // all.
        const float h = plot.area.getHeight() * juce::jmin (gr / 18.0f, 1.0f);
        const float x = plot.area.getX() + k * plot.bandWidth() + 0.18f * plot.bandWidth();
        g.setGradientFill (juce::ColourGradient (col::accent.withAlpha ((juce::uint8) 0xEB), x, plot.area.getY(),
                                                 col::accent.withAlpha ((juce::uint8) 0x66), x, plot.area.getY() + h,
                                                 false));
        g.fillRect (x, plot.area.getY(), 0.64f * plot.bandWidth(), h);
    }

    drawRegions (g, plot);

    const auto after = curveThrough (plot, s.levelsAfter);
    auto fill = after;
    fill.lineTo (plot.area.getRight(), plot.area.getBottom());
    fill.lineTo (plot.area.getX(), plot.area.getBottom());
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (col::spectrum.withAlpha ((juce::uint8) 0x4C), 0.0f, plot.area.getY(),
                                             col::spectrum.withAlpha ((juce::uint8) 0x08), 0.0f, plot.area.getBottom(),
                                             false));
    g.fillPath (fill);
    g.setColour (col::spectrum.withAlpha ((juce::uint8) 0xF2));
    g.strokePath (after, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (col::text.withAlpha ((juce::uint8) 0x99));
    const float dashes[] = { 4.0f, 3.0f };
    juce::Path dashed;
    // The dashes come back as outlines, so the resulting path is filled and not stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, curveThrough (plot, s.levelsBefore), dashes, 2);
    g.fillPath (dashed);

    drawLegend (g, plot);
}
} // namespace bw::render::picture
