/*
 * Composes one image from a finished RenderResult. drawPicture works out the layout first, since
 * the height depends on the number of stems and has to be known before the image is made. It then
 * paints downwards: heading, the two matrices with the summary beside them if there is room, the
 * stem cards in two columns, and a note on how the numbers were measured. The matrix entries point
 * into the result, so it has to stay alive and unchanged during the call.
 */
#include "tools/render/Picture.h"

#include "tools/render/PictureMatrix.h"
#include "tools/render/PictureSpectrum.h"
#include "tools/render/PictureText.h"
#include "tools/render/Report.h"
#include "tools/render/Text.h"

#include "ui/KolvaneLookAndFeel.h"

namespace bw::render
{
namespace col = bw::ui::col;
using namespace picture;

namespace
{
constexpr int kWidth = 1280;
constexpr int kMargin = 16;
constexpr int kHeaderHeight = 56;
constexpr int kStemCardHeight = 240;
constexpr int kFooterHeight = 40;

// The reductions per region beside the matrices, with what the regions span and what the mix
// guard did.
void drawSummary (juce::Graphics& g, juce::Rectangle<int> card, const RenderResult& r)
{
    KolvaneLookAndFeel::drawCard (g, card.toFloat(), 6.0f);
    const int m = 8;
    g.setFont (titleFont());
    g.setColour (col::textDim);
    g.drawText ("ABSENKUNG Ø JE BEREICH (dB)"_u8, card.getX() + m, card.getY() + m, card.getWidth() - 2 * m, 18,
                juce::Justification::centredLeft, true);

    const int rowHeight = 17;
    const int nameWidth = 96, presetWidth = 104;
    // The name and preset columns are fixed and the regions share the rest: a card of 320 px
    // leaves 320 - 16 - 96 - 104 = 104 px for all of them together.
    const int valueWidth = (card.getWidth() - 2 * m - nameWidth - presetWidth) / kNumRegions;
    int y = card.getY() + m + 24;

    g.setFont (bw::ui::font (10.5f, false));
    g.setColour (col::textFaint);
    g.drawText ("Stem", card.getX() + m, y, nameWidth - 4, rowHeight, juce::Justification::centredLeft, true);
    g.drawText ("Preset", card.getX() + m + nameWidth, y, presetWidth - 4, rowHeight, juce::Justification::centredLeft,
                true);
    int x = card.getX() + m + nameWidth + presetWidth;
    for (const auto& region : kRegions)
    {
        g.drawText (regionName (region), x, y, valueWidth, rowHeight, juce::Justification::centredRight, true);
        x += valueWidth;
    }
    y += rowHeight;

    for (const auto& s : r.stems)
    {
        if (y + rowHeight > card.getBottom() - m)
            break;
        x = card.getX() + m;
        g.setColour (col::text);
        g.drawText (shownName (s.outputName), x, y, nameWidth - 4, rowHeight, juce::Justification::centredLeft, true);
        g.setColour (col::textDim);
        g.drawText (presetName (s.presetIndex), x + nameWidth, y, presetWidth - 4, rowHeight,
                    juce::Justification::centredLeft, true);
        x += nameWidth + presetWidth;
        for (const auto& reduction : s.regions)
        {
            // About 0.05 dB is where one decimal starts to read 0.1, so a value shown as 0.0 stays
            // faint.
            const bool cut = reduction.activeFrames > 0 && reduction.averageDb > 0.05f;
            g.setColour (cut ? col::accent : col::textFaint);
            // A region without active frames has no average to show and gets a dash, which keeps
            // it apart from a measured 0.0.
            g.drawText (reduction.activeFrames > 0 ? oneDecimal (reduction.averageDb) : enDash(), x, y, valueWidth,
                        rowHeight, juce::Justification::centredRight, false);
            x += valueWidth;
        }
        y += rowHeight;
    }

    // What the regions span and what the mix guard did, at the foot of the card.
    g.setFont (bw::ui::font (10.5f, false));
    g.setColour (col::textFaint);
    // The foot starts three rows above the padding; the region spans go two to a row and the mix
    // line follows them.
    int footY = card.getBottom() - m - 3 * rowHeight;
    // The address difference gives the index, so region has to stay a reference into kRegions; a
    // copy would have an unrelated address. Even indexes go left, odd ones right, and the row
    // advances after an odd one.
    for (const auto& region : kRegions)
    {
        g.drawText (regionName (region) + " " + hzText (regionLowHz (region)) + " " + enDash() + " " +
                        hzText (regionHighHz (region)),
                    card.getX() + m + (&region - kRegions) % 2 * (card.getWidth() / 2), footY, card.getWidth() / 2 - m,
                    rowHeight, juce::Justification::centredLeft, true);
        if ((&region - kRegions) % 2 == 1)
            footY += rowHeight;
    }
    const auto& mix = r.mix;
    g.drawText ("Mixe: Spitze original " + signedDb (mix.peakOriginalDb) + " dBFS, bearbeitet " +
                    signedDb (mix.peakProcessedDb) + " dBFS" +
                    (mix.gainDb < 0.0f ? ", beide " + oneDecimal (mix.gainDb) + " dB" : juce::String()),
                card.getX() + m, footY, card.getWidth() - 2 * m, rowHeight, juce::Justification::centredLeft, true);
}

std::vector<MatrixEntry> matrixEntries (const RenderResult& r, bool after)
{
    // Both calls skip the same stems in the same order, so entry i is the same track before and
    // after. The entries hold pointers to the levels inside r and are valid only as long as it is.
    std::vector<MatrixEntry> entries;
    for (const auto& s : r.stems)
        if (! s.isMaster()) // a master's levels never count as a collision
            entries.push_back ({ shownName (s.outputName), after ? &s.levelsAfter : &s.levelsBefore });
    return entries;
}
} // namespace

juce::Image drawPicture (const RenderResult& r)
{
    const auto before = matrixEntries (r, false);
    const auto after = matrixEntries (r, true);
    const int half = (kWidth - 3 * kMargin) / 2;
    const auto geo = matrixGeometry ((int) before.size(), half);
    // The summary takes what two matrices leave free. At a matrix width of 300 px it starts at 16
    // + 2 * 316 = 648 and gets 1280 - 16 - 648 = 616 px; at 616 px the width comes out negative
    // and the summary is dropped.
    const int summaryX = kMargin + 2 * (geo.width + kMargin);
    const int summaryWidth = kWidth - kMargin - summaryX;
    const bool summary = summaryWidth >= 320;
    // Mirrors the rows of drawSummary: padding, title, a heading and one row per stem, a gap,
    // three foot rows, padding. Four stems need 8 + 24 + 85 + 8 + 51 + 8 = 184 px. A new row there
    // has to be added here too.
    const int topHeight =
        juce::jmax (geo.height, summary ? 8 + 24 + 17 * ((int) r.stems.size() + 1) + 8 + 3 * 17 + 8 : 0);

    // Rounded up, so an odd stem gets a row of its own: 5 stems make 3 rows.
    const int rows = ((int) r.stems.size() + 1) / 2;
    const int height = kHeaderHeight + topHeight + kMargin + rows * (kStemCardHeight + kMargin) + kFooterHeight;

    juce::Image image (juce::Image::ARGB, kWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (col::bg);

    double seconds = 0.0;
    // The longest stem sets the duration; with no stems it stays 0.
    for (const auto& s : r.stems)
        seconds = juce::jmax (seconds, (double) s.numSamples / r.sampleRate);
    g.setFont (bw::ui::font (16.0f, true).withExtraKerningFactor (0.06f));
    g.setColour (col::text);
    g.drawText ("BANDWARDEN" + middleDot() + "OFFLINE-RENDER", kMargin, 12, kWidth - 2 * kMargin, 20,
                juce::Justification::centredLeft, true);
    g.setFont (bw::ui::font (11.5f, false));
    g.setColour (col::textDim);
    g.drawText (juce::String ((int) r.stems.size()) + " Stems" + middleDot() + juce::String (seconds, 1) + " s" +
                    middleDot() + juce::String (r.sampleRate, 0) + " Hz" + middleDot() + "Block " +
                    juce::String (r.blockSize) + middleDot() + "Plug-in " +
                    shownName (juce::File (r.pluginPath).getFileName()),
                kMargin, 32, kWidth - 2 * kMargin, 16, juce::Justification::centredLeft, true);

    int y = kHeaderHeight;
    drawMatrix (g, { kMargin, y, geo.width, topHeight }, "COLLISION MATRIX" + middleDot() + "VORHER", before, nullptr,
                geo.cell);
    drawMatrix (g, { kMargin + geo.width + kMargin, y, geo.width, topHeight },
                "COLLISION MATRIX" + middleDot() + "NACHHER", after, &before, geo.cell);
    if (summary)
        drawSummary (g, { summaryX, y, summaryWidth, topHeight }, r);
    y += topHeight + kMargin;

    for (size_t i = 0; i < r.stems.size(); ++i)
    {
        // Stem 3 lands in column 1, row 1: its x is 16 + 632 = 648 and its right edge 648 + 616 =
        // 1264, one margin short of the full width.
        const int column = (int) (i % 2);
        const int row = (int) (i / 2);
        drawStem (g,
                  { kMargin + column * (half + kMargin), y + row * (kStemCardHeight + kMargin), half, kStemCardHeight },
                  r.stems[i]);
    }

    g.setFont (bw::ui::font (10.5f, false));
    g.setColour (col::textFaint);
    // Adjacent literals are joined before the suffix applies, so _u8 on the last one covers the
    // umlauts in all of them.
    g.drawFittedText (
        "Bandpegel: Energiemittel über den ganzen Lauf, gemessen mit bw::Analyzer (Mittensignal, Hann 4096, "
        "Hop 1024). Balken: mittlere Absenkung je Band. Matrix: schlimmstes Band, dB über dem Gate von "_u8 +
            minusSign() + "55 dB.",
        kMargin, height - kFooterHeight + 8, kWidth - 2 * kMargin, kFooterHeight - 16, juce::Justification::centredLeft,
        2);
    return image;
}
} // namespace bw::render
