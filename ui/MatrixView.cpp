/*
 * Shows the pairwise overlap of the tracks as a square grid with labels, a legend, a hover cross
 * and tooltips. geometry() works out the layout from the current size, scale and track count, and
 * both painting and hit-testing use it, so the mouse finds the cell that is drawn. Overlaps are
 * not stored: painting and tooltips each ask cellDb(). The mouse handlers write hoverRow and
 * hoverCol, and the next paint reads them.
 */
#include "ui/MatrixView.h"

#include "common/Utf8.h"
#include "model/BandOverlap.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/MatrixColours.h"
#include "ui/Palette.h"

#include <cstring>

using namespace bw::ui;

namespace
{
int R (float v) noexcept
{
    return juce::roundToInt (v);
}

// Anything smaller would print as 0.0 with one decimal, so cells and tooltips treat values up to
// this as no overlap.
constexpr float kMinShownDb = 0.05f;
} // namespace

MatrixView::MatrixView() = default;

MatrixView::Geometry MatrixView::geometry() const noexcept
{
    const float s = scale;
    Geometry geo{};
    geo.margin = R (8.0f * s);
    geo.innerW = juce::jmax (getWidth() - 2 * geo.margin, 0);
    geo.innerH = juce::jmax (getHeight() - 2 * geo.margin, 0);

    // The strips are taken off one after the other, each limited to what is left, so a small view
    // loses the grid first and no height turns negative. At scale 1, 400 by 300 leaves 284 inside
    // the margins; minus 22, 18 and 18 the grid gets 226.
    int remainingH = geo.innerH;
    const int title = juce::jmin (remainingH, R (22.0f * s));
    remainingH -= title;
    const int legend = juce::jmin (remainingH, R (18.0f * s));
    remainingH -= legend;
    const int labelW = juce::jmin (geo.innerW, R (78.0f * s));
    const int columnLabels = juce::jmin (remainingH, R (18.0f * s));
    remainingH -= columnLabels;

    geo.gridX = geo.margin + labelW;
    // The legend's height is missing here because that strip lies below the grid.
    geo.gridY = geo.margin + title + columnLabels;
    geo.gridW = geo.innerW - labelW;
    geo.gridH = remainingH;

    const int n = count();
    // Kept as fractions so the cells fill the grid exactly: 306 px over 4 tracks gives 76.5 each.
    // Without tracks the size is 0, which avoids a division by zero.
    geo.cellW = n > 0 ? (float) geo.gridW / (float) n : 0.0f;
    geo.cellH = n > 0 ? (float) geo.gridH / (float) n : 0.0f;
    return geo;
}

// Indices are clamped, so one out of range reads the nearest entry and not past the array.
// Painting and tooltips both pass the row first, which keeps the number in a cell and in its
// tooltip the same.
float MatrixView::cellDb (int a, int b) const noexcept
{
    const auto& ta = tracks[juce::jlimit (0, kMaxTracks - 1, a)];
    const auto& tb = tracks[juce::jlimit (0, kMaxTracks - 1, b)];
    return bw::worstBandOverlap (ta.bandsDb, tb.bandsDb).db;
}

// Returns the column first and then the row, the reverse of the order cellDb() is called with;
// outside the grid, or without tracks, both are -1.
std::pair<int, int> MatrixView::cellAt (juce::Point<int> p) const noexcept
{
    const int n = count();
    if (n == 0)
        return { -1, -1 };

    const auto geo = geometry();
    const auto x = (float) p.x;
    const auto y = (float) p.y;
    // The right and bottom edges don't belong to the grid. Passing this test also means the grid
    // is at least a pixel wide and high, so the divisions below never meet a zero cell size.
    if (x >= (float) geo.gridX && y >= (float) geo.gridY && x < (float) (geo.gridX + geo.gridW) &&
        y < (float) (geo.gridY + geo.gridH))
    {
        // With the grid starting at 86 and cells of 76.5, x = 200 gives 1.49 and so column 1. The
        // limit catches a quotient that rounds up to n at the far edge.
        const int column = juce::jlimit (0, n - 1, (int) ((x - (float) geo.gridX) / geo.cellW));
        const int row = juce::jlimit (0, n - 1, (int) ((y - (float) geo.gridY) / geo.cellH));
        return { column, row };
    }

    return { -1, -1 };
}

// Another process may have written any bytes there: each one that is no UTF-8 shows as U+FFFD.
juce::String MatrixView::nameOf (const MatrixTrack& track)
{
    return bw::utf8::repaired (bw::utf8::fromField (track.name));
}

juce::String MatrixView::labelFor (const MatrixTrack& track)
{
    // Cut after decoding, so the limit counts characters and can't split a multi-byte one.
    return nameOf (track).substring (0, kLabelChars);
}

//==============================================================================
juce::String MatrixView::tooltipAt (juce::Point<int> p) const
{
    const auto [column, row] = cellAt (p);
    if (column < 0 || row < 0)
    {
        // An empty string means no tooltip. With tracks present, the title, labels, margins and
        // legend show the general explanation instead.
        if (count() == 0)
            return {};

        return juce::String::fromUTF8 ("Kollisions-Matrix: Überlappung je Spurpaar (dB über dem Gate). Schwarz = frei, "
                                       "Orange ≈ 6 dB, Rot ≥ 12 dB.");
    }

    if (row == column)
        return nameOf (tracks[row]) + " (Diagonale: Spur mit sich selbst)";

    juce::String text = nameOf (tracks[row]) + juce::String::fromUTF8 (" ↔ ") + nameOf (tracks[column]) + ": ";
    const float v = cellDb (row, column);
    if (v > kMinShownDb)
        text << juce::String (v, 1) << juce::String::fromUTF8 (" dB Überlappung");
    else
        text << juce::String::fromUTF8 ("keine Überlappung");
    return text;
}

// Asks for the mouse position at the moment of the call, so the answer doesn't depend on the
// stored hover cell.
juce::String MatrixView::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

void MatrixView::mouseMove (const juce::MouseEvent& e)
{
    const auto [column, row] = cellAt (e.getPosition());
    // Repaints just when the cell changes, not on every move within it. Leaving the grid inside
    // the view gives -1 for both and clears the highlight here.
    if (row != hoverRow || column != hoverCol)
    {
        hoverRow = row;
        hoverCol = column;
        repaint();
    }
}

void MatrixView::mouseExit (const juce::MouseEvent&)
{
    // Covers a mouse that leaves the view directly from a cell, where no further move would clear
    // the highlight.
    if (hoverRow >= 0 || hoverCol >= 0)
    {
        hoverRow = -1;
        hoverCol = -1;
        repaint();
    }
}

//==============================================================================
void MatrixView::paint (juce::Graphics& g)
{
    const float s = scale;
    KolvaneLookAndFeel::drawCard (g, getLocalBounds().toFloat(), 6.0f * s);

    const auto geo = geometry();

    g.setFont (font (10.0f * s, true).withExtraKerningFactor (0.08f));
    g.setColour (col::textDim);
    // Uses 18 of the 22 scaled pixels that geometry() reserves, which leaves a small gap above the
    // column labels.
    g.drawText ("COLLISION MATRIX",
                juce::Rectangle<int> (geo.margin, geo.margin, geo.innerW, juce::jmin (geo.innerH, R (18.0f * s))),
                juce::Justification::centredLeft, true);

    // Has to be checked before the grid is painted, as cells have no size without tracks.
    if (count() == 0)
    {
        paintEmptyState (g, geo);
        return;
    }

    paintCells (g, geo);
    paintLabels (g, geo);
    paintLegend (g, geo);
}

void MatrixView::paintEmptyState (juce::Graphics& g, const Geometry& geo) const
{
    const float s = scale;
    const int titleH = juce::jmin (geo.innerH, R (18.0f * s));
    const int y1 = geo.margin + titleH;
    // Both lines are limited to the height left under the title, so a low view shortens them and
    // they don't run out of the margins.
    const int h1 = juce::jmin (geo.innerH - titleH, R (20.0f * s));
    const int remaining = geo.innerH - titleH - h1;

    g.setColour (col::textFaint);
    g.setFont (font (12.0f * s, false));
    g.drawText (juce::String::fromUTF8 ("– keine aktiven Spuren –"),
                juce::Rectangle<int> (geo.margin, y1, geo.innerW, h1), juce::Justification::centredLeft, true);

    g.setFont (font (10.5f * s, false));
    g.drawText ("Instanzen mit Rolle Track erscheinen hier, sobald sie Audio verarbeiten.",
                juce::Rectangle<int> (geo.margin, y1 + h1, geo.innerW, juce::jmin (remaining, R (16.0f * s))),
                juce::Justification::centredLeft, true);
}

void MatrixView::paintCells (juce::Graphics& g, const Geometry& geo) const
{
    const float s = scale;
    const int n = count();
    const float cw = geo.cellW;
    const float ch = geo.cellH;
    // Numbers appear in all cells or in none. At scale 1 a cell needs 34 by 15 px, so 4 tracks on
    // a 120 px wide grid, 30 px each, show colours alone.
    const bool showNumbers = ch >= 15.0f * s && cw >= 34.0f * s;
    const auto gx = (float) geo.gridX;
    const auto gy = (float) geo.gridY;

    g.setFont (font (10.5f * s, false));
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            const float x = gx + (float) j * cw;
            const float y = gy + (float) i * ch;
            // Half a pixel is left out on each side, so neighbouring fills stay 1 px apart where
            // the grid line goes.
            const juce::Rectangle<float> fillArea (x + 0.5f, y + 0.5f, juce::jmax (cw - 1.0f, 0.0f),
                                                   juce::jmax (ch - 1.0f, 0.0f));
            // A track isn't compared with itself; the diagonal gets a neutral fill and no number.
            if (i == j)
            {
                g.setColour (col::panelHi);
                g.fillRect (fillArea);
                continue;
            }

            const float v = cellDb (i, j);
            const auto fill = matrixCellColour (v);
            g.setColour (fill);
            g.fillRect (fillArea);

            if (showNumbers && v > kMinShownDb)
            {
                g.setColour (matrixTextColour (fill));
                g.drawText (juce::String (v, 1), juce::Rectangle<float> (x, y, cw, ch), juce::Justification::centred,
                            false);
            }
        }
    }

    // Painted after the cells so the faint white, about 7 % opaque, tints the whole row and
    // column. The two strips overlap in the hovered cell, which is then outlined.
    if (hoverRow >= 0 && hoverCol >= 0)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect (juce::Rectangle<float> (gx, gy + (float) hoverRow * ch, (float) geo.gridW, ch));
        g.fillRect (juce::Rectangle<float> (gx + (float) hoverCol * cw, gy, cw, (float) geo.gridH));
        g.setColour (col::accent);
        g.drawRect (juce::Rectangle<float> (gx + (float) hoverCol * cw, gy + (float) hoverRow * ch, cw, ch), 1.5f);
    }

    g.setColour (col::grid);
    // Runs to n inclusive, as n cells need n + 1 lines. Each position is rounded on its own from
    // the exact value, so rounding errors don't add up across the grid.
    for (int i = 0; i <= n; ++i)
    {
        g.drawVerticalLine (R (gx + (float) i * cw), gy, gy + (float) geo.gridH);
        g.drawHorizontalLine (R (gy + (float) i * ch), gx, gx + (float) geo.gridW);
    }
}

void MatrixView::paintLabels (juce::Graphics& g, const Geometry& geo) const
{
    const float s = scale;
    const int n = count();
    const auto gx = (float) geo.gridX;
    const auto gy = (float) geo.gridY;
    const int stripH = R (18.0f * s);

    g.setFont (font (10.5f * s, false));
    for (int i = 0; i < n; ++i)
    {
        const auto label = labelFor (tracks[i]);

        // Track i labels both row i and column i, so hovering lights up one row label and one
        // column label, which name the pair.
        g.setColour (i == hoverRow ? col::accent : col::textDim);
        // Aligned right and 5 scaled pixels narrower than the label column, which leaves a gap
        // before the grid.
        g.drawText (label,
                    juce::Rectangle<float> ((float) geo.margin, gy + (float) i * geo.cellH,
                                            (float) R (78.0f * s) - 5.0f * s, geo.cellH),
                    juce::Justification::centredRight, true);

        g.setColour (i == hoverCol ? col::accent : col::textDim);
        g.drawText (label,
                    juce::Rectangle<float> (gx + (float) i * geo.cellW + 1.0f, gy - (float) stripH,
                                            juce::jmax (geo.cellW - 2.0f, 0.0f), (float) stripH),
                    juce::Justification::centred, true);
    }
}

void MatrixView::paintLegend (juce::Graphics& g, const Geometry& geo) const
{
    const float s = scale;
    const auto gx = (float) geo.gridX;
    const float barY = (float) (geo.gridY + geo.gridH) + 6.0f * s;
    // Half the grid's width, up to a scaled 160: a 306 px grid gives 153.
    const float barW = juce::jmin ((float) geo.gridW * 0.5f, 160.0f * s);
    const juce::Rectangle<float> bar (gx, barY, barW, 5.0f * s);

    // The ramp starts and ends with the bar, so the bar's middle stands for 6 dB.
    g.setGradientFill (matrixLegendGradient (gx, gx + barW));
    g.fillRoundedRectangle (bar, 2.0f * s);
    g.setColour (col::outline);
    g.drawRoundedRectangle (bar, 2.0f * s, 1.0f);

    // The font is still the one paintLabels() set, which is why paint() calls that first.
    g.setColour (col::textFaint);
    // Starts 4 px above the bar and is 13 high, so its centre, 2.5 px below the bar's top, meets
    // the centre of the 5 px bar; all of these scale together.
    g.drawText (juce::String::fromUTF8 ("0 · 6 · 12 dB Überlappung"),
                juce::Rectangle<float> (gx + barW + 8.0f * s, barY - 4.0f * s, 200.0f * s, 13.0f * s),
                juce::Justification::centredLeft, false);
}
