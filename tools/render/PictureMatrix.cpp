/*
 * Sizes and paints a card with a square grid of pairwise band overlaps between tracks.
 * matrixGeometry picks the cell size and the card's outer size from the track count; drawMatrix
 * then expects that cell size and a card of that size, because both spell out the same margins.
 * Each cell off the diagonal gets its worst overlap from overlapDb, which sets the colour and,
 * where there is room, the printed number. A reference list adds the change against an earlier
 * state.
 */
#include "tools/render/PictureMatrix.h"

#include "tools/render/PictureText.h"
#include "tools/render/Text.h"

#include "model/BandOverlap.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/MatrixColours.h"

namespace bw::render::picture
{
namespace col = bw::ui::col;

namespace
{
// Neither index is checked and levels is dereferenced, so both entries need a live BandFrame while
// the card is drawn.
float overlapDb (const std::vector<MatrixEntry>& entries, int a, int b) noexcept
{
    return bw::worstBandOverlap (entries[(size_t) a].levels->data(), entries[(size_t) b].levels->data()).db;
}
} // namespace

MatrixGeometry matrixGeometry (int n, int maxWidth)
{
    MatrixGeometry geo;
    const int usable = maxWidth - 16 - kMatrixLabelWidth;
    // The smaller of two shares wins, that of the free width and that of a 560 px grid, held to 8
    // to 56 px. With 20 tracks and 800 px the free width is 706, giving 35 against 28, so the cell
    // is 28. Zero tracks must skip the division.
    geo.cell = n > 0 ? juce::jlimit (8, 56, juce::jmin (usable / n, 560 / n)) : 0;
    geo.width = juce::jmax (280, 16 + kMatrixLabelWidth + n * geo.cell + 8);
    geo.width = juce::jmin (geo.width, maxWidth);
    // The sum follows drawMatrix from top to bottom: margin, title, column labels, grid, gap,
    // legend, margin. An offset changed there must change here too. An empty card needs only its
    // title and one line of text, hence the fixed 96.
    geo.height = n > 0 ? 8 + 22 + 18 + n * geo.cell + 6 + 18 + 8 : 96;
    return geo;
}

void drawMatrix (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                 const std::vector<MatrixEntry>& entries, const std::vector<MatrixEntry>* reference, int cell)
{
    KolvaneLookAndFeel::drawCard (g, card.toFloat(), 6.0f);
    const int m = 8;
    const int n = (int) entries.size();

    g.setFont (titleFont());
    g.setColour (col::textDim);
    g.drawText (title, card.getX() + m, card.getY() + m, card.getWidth() - 2 * m, 18, juce::Justification::centredLeft,
                true);

    if (n == 0)
    {
        g.setFont (bw::ui::font (12.0f, false));
        g.setColour (col::textFaint);
        g.drawText (enDash() + " keine Spurpaare " + enDash(), card.getX() + m, card.getY() + m + 24,
                    card.getWidth() - 2 * m, 20, juce::Justification::centredLeft, true);
        return;
    }

    const float gx = (float) (card.getX() + m + kMatrixLabelWidth);
    const float gy = (float) (card.getY() + m + 22 + 18);
    const float cw = (float) cell, ch = (float) cell;
    const float gw = cw * n, gh = ch * n;
    // Both sides equal the cell size, so the 34 px width is what decides.
    const bool numbers = ch >= 15.0f && cw >= 34.0f;

    g.setFont (bw::ui::font (10.5f, false));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const float x = gx + j * cw, y = gy + i * ch;
            const juce::Rectangle<float> fill (x + 0.5f, y + 0.5f, juce::jmax (cw - 1.0f, 0.0f),
                                               juce::jmax (ch - 1.0f, 0.0f));
            if (i == j)
            {
                g.setColour (col::panelHi);
                g.fillRect (fill);
                continue;
            }
            const float v = overlapDb (entries, i, j);
            const auto colour = bw::ui::matrixCellColour (v);
            g.setColour (colour);
            g.fillRect (fill);
            // Overlaps near zero stay unprinted, so a cell whose overlap has vanished shows no
            // change against the reference either.
            if (numbers && v > 0.05f)
            {
                const auto ink = bw::ui::matrixTextColour (colour);
                g.setColour (ink);
                if (reference == nullptr || ch < 30.0f)
                {
                    g.drawText (juce::String (v, 1), juce::Rectangle<float> (x, y, cw, ch),
                                juce::Justification::centred, false);
                    continue;
                }
                // The same indices read both lists, so the reference must hold the same tracks in
                // the same order.
                const float was = overlapDb (*reference, i, j);
                g.drawText (juce::String (v, 1), juce::Rectangle<float> (x, y + ch * 0.5f - 13.0f, cw, 14.0f),
                            juce::Justification::centred, false);
                g.setFont (bw::ui::font (9.5f, false));
                g.setColour (ink.withMultipliedAlpha (0.8f));
                g.drawText (signedDb (v - was), juce::Rectangle<float> (x, y + ch * 0.5f + 1.0f, cw, 12.0f),
                            juce::Justification::centred, false);
                // The font is set once before the loops, so the smaller one must not carry over
                // into the next cell.
                g.setFont (bw::ui::font (10.5f, false));
            }
        }

    g.setColour (col::grid);
    for (int i = 0; i <= n; ++i)
    {
        g.fillRect ((float) juce::roundToInt (gx + i * cw), gy, 1.0f, gh);
        g.fillRect (gx, (float) juce::roundToInt (gy + i * ch), gw, 1.0f);
    }

    if (cell >= 11)
    {
        g.setColour (col::textDim);
        for (int i = 0; i < n; ++i)
        {
            const auto label = entries[(size_t) i].name.substring (0, 12);
            g.drawText (label,
                        juce::Rectangle<float> ((float) (card.getX() + m), gy + i * ch, kMatrixLabelWidth - 5.0f, ch),
                        juce::Justification::centredRight, true);
            g.drawText (label,
                        juce::Rectangle<float> (gx + i * cw + 1.0f, gy - 18.0f, juce::jmax (cw - 2.0f, 0.0f), 18.0f),
                        juce::Justification::centred, true);
        }
    }

    // Legend, as in the plug-in: a bg-accent-hot bar with its scale.
    const float lb = juce::jmin (gw * 0.5f, 160.0f);
    // The bar takes half the grid's width up to 160 px: four cells of 56 px give 112.
    const juce::Rectangle<float> bar (gx, gy + gh + 6.0f, lb, 5.0f);
    g.setGradientFill (bw::ui::matrixLegendGradient (gx, gx + lb));
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (col::outline);
    g.drawRoundedRectangle (bar, 2.0f, 1.0f);
    g.setColour (col::textFaint);
    g.drawText ("0 · 6 · 12 dB Überlappung"_u8, juce::Rectangle<float> (gx + lb + 8.0f, gy + gh + 2.0f, 200.0f, 13.0f),
                juce::Justification::centredLeft, false);
}
} // namespace bw::render::picture
