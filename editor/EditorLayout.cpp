#include "editor/EditorLayout.h"

#include <cmath>

namespace bw::ui
{
namespace
{
constexpr float kReferenceWidth = 720.0f;
constexpr float kReferenceHeight = 420.0f;
constexpr float kMinScale = 0.85f;
constexpr float kMaxScale = 1.8f;

// The layout's lengths in pixels at scale 1, the 720 × 420 window. Every use scales and rounds
// one of them on its own, so a sum of two is a sum of rounded lengths, never a rounded sum.
namespace len
{
// Spacing used all over the window.
constexpr float pad = 10;  // around the window, between preset box and copy button, knob grid and bus panel
constexpr float inset = 4; // header items within their row, small gaps, value box narrower than its cell
constexpr float gap = 8;   // between mode and role, display and controls, knob and cell edge

// Header row, left to right and then right to left.
constexpr float headerH = 28;
constexpr float logoW = 122; // drawn by paint
constexpr float modeChoiceW = 96;
constexpr float roleChoiceW = 112;
constexpr float presetBoxInsetY = 3; // the combo box is drawn a little taller than the buttons
constexpr float presetBoxMinW = 168;
constexpr float presetBoxMaxW = 300;
constexpr float copyButtonW = 40;
constexpr float abButtonW = 26;
constexpr float abButtonGap = 3; // between A and B

// Body: display above the controls, status row at the bottom.
constexpr float bodyGap = 9; // below the header
constexpr float statusH = 16;
constexpr float latencyLabelW = 220;
constexpr float controlsMinH = 160;
constexpr float controlsMaxH = 210;
constexpr float displayMinH = 90;

// Badges in the display's top right corner, the mode badge rightmost.
constexpr float badgeTop = 12;
constexpr float badgeRight = 28; // the badges line up leftwards from this far inside the right edge
constexpr float badgeStep = 66;  // one badge's width and the gap to the next
constexpr float badgeW = 60;
constexpr float badgeH = 17;

// Controls block: the bus panel on the right, the knob grid on the left.
constexpr float busHealthMinW = 220;
constexpr float busHealthMaxW = 380;
constexpr float cellInset = 2; // a knob cell within its column; the gap below a knob's label
constexpr float knobLabelH = 14;
constexpr float valueBoxH = 16;
constexpr float knobSpareH = 6; // room a row keeps free beside value box, label and knob
constexpr float knobMinSide = 24;
constexpr float knobMaxSide = 64;

// Quality cell: caption, the segmented choice, the delta button.
constexpr float qualityChoiceH = 20;
constexpr float qualityChoiceMaxW = 110;
constexpr float deltaButtonH = 22;
constexpr float deltaButtonMaxW = 46;
} // namespace len

// Parts that grow with the window, each then held within its scaled limits.
constexpr float kPresetBoxShareOfWindowW = 0.27f;
constexpr float kControlsShareOfBodyH = 0.44f;
constexpr float kBusHealthShareOfAreaW = 0.34f;

constexpr int kGridColumns = 5;
constexpr int kKnobsInFirstRow = 5;
constexpr int kQualityColumn = 4; // in the second row, after the last knob
// In pixels, not scaled: the narrowest value box, whatever the cell.
constexpr int kMinValueBoxW = 40;

juce::Rectangle<int> box (int x, int y, int w, int h) noexcept
{
    return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
}

// A length that is cut from what is left of a strip: never more than the rest, never negative.
int take (int& rest, int wanted) noexcept
{
    const int v = juce::jmax (0, juce::jmin (rest, wanted));
    rest -= v;
    return v;
}

int shareOf (float share, int length) noexcept
{
    return (int) (share * (float) length);
}
} // namespace

float editorScale (int width, int height) noexcept
{
    const float s = juce::jmin ((float) height / kReferenceHeight, (float) width / kReferenceWidth);
    return juce::jlimit (kMinScale, kMaxScale, s);
}

int scaledPx (float x, float s) noexcept
{
    const float v = x * s;
    return (int) std::nearbyint (v);
}

EditorLayout computeEditorLayout (int width, int height) noexcept
{
    EditorLayout layout{};
    const float s = editorScale (width, height);
    layout.scale = s;
    auto px = [s] (float length) { return scaledPx (length, s); };

    const int pad = px (len::pad);
    const int inset = px (len::inset);
    const int gap = px (len::gap);
    const int areaW = juce::jmax (0, width - 2 * pad);
    const int areaH = juce::jmax (0, height - 2 * pad);
    const int areaRight = pad + areaW;
    int heightLeft = areaH;

    // Header row: logo, mode and role from the left; preset box, copy, B and A from the right.
    const int headerH = take (heightLeft, px (len::headerH));
    layout.header = box (pad, pad, areaW, headerH);
    {
        const int itemY = pad + inset;
        const int itemH = juce::jmax (0, headerH - 2 * inset);
        int widthLeft = areaW;
        int x = pad + take (widthLeft, px (len::logoW));
        const int modeW = take (widthLeft, px (len::modeChoiceW));
        layout.modeChoice = box (x, itemY, modeW, itemH);
        x += modeW + take (widthLeft, gap);
        layout.roleChoice = box (x, itemY, take (widthLeft, px (len::roleChoiceW)), itemH);

        int right = areaRight;
        const int presetInsetY = px (len::presetBoxInsetY);
        const int presetWanted =
            juce::jlimit (px (len::presetBoxMinW), px (len::presetBoxMaxW), shareOf (kPresetBoxShareOfWindowW, width));
        const int presetW = take (widthLeft, presetWanted);
        right -= presetW;
        layout.presetBox = box (right, pad + presetInsetY, presetW, headerH - 2 * presetInsetY);
        right -= take (widthLeft, pad);
        const int copyW = take (widthLeft, px (len::copyButtonW));
        right -= copyW;
        layout.abCopyButton = box (right, itemY, copyW, itemH);
        right -= take (widthLeft, inset);
        const int bW = take (widthLeft, px (len::abButtonW));
        right -= bW;
        layout.abButtonB = box (right, itemY, bW, itemH);
        right -= take (widthLeft, px (len::abButtonGap));
        const int aW = take (widthLeft, px (len::abButtonW));
        right -= aW;
        layout.abButtonA = box (right, itemY, aW, itemH);
    }

    // Body: display on top, controls below, one status line at the bottom.
    const int bodyGap = take (heightLeft, px (len::bodyGap));
    const int bodyTop = pad + headerH + bodyGap;
    int bodyLeft = heightLeft;

    const int statusH = take (bodyLeft, px (len::statusH));
    const int statusY = bodyTop + bodyLeft;
    const int latencyW = juce::jmin (areaW, px (len::latencyLabelW));
    layout.latencyLabel = box (areaRight - latencyW, statusY, latencyW, statusH);
    layout.statusLabel = box (pad, statusY, areaW - latencyW, statusH);
    take (bodyLeft, inset);

    const int aboveStatusH = bodyLeft;
    const int controlsWanted =
        juce::jlimit (px (len::controlsMinH), px (len::controlsMaxH), shareOf (kControlsShareOfBodyH, aboveStatusH));
    const int displayH =
        juce::jmin (aboveStatusH, juce::jmax (aboveStatusH - gap - controlsWanted, px (len::displayMinH)));
    layout.display = box (pad, bodyTop, areaW, displayH);

    const int badgeY = bodyTop + px (len::badgeTop);
    const int badgeW = px (len::badgeW);
    const int badgeH = px (len::badgeH);
    const int badgeRight = areaRight - px (len::badgeRight);
    const int badgeStep = px (len::badgeStep);
    layout.modeBadge = box (badgeRight - badgeStep, badgeY, badgeW, badgeH);
    layout.deltaBadge = box (badgeRight - 2 * badgeStep, badgeY, badgeW, badgeH);

    int controlsH = aboveStatusH - displayH;
    const int controlsTop = bodyTop + displayH + take (controlsH, gap);

    const int busHealthW = juce::jmin (areaW, juce::jlimit (px (len::busHealthMinW), px (len::busHealthMaxW),
                                                            shareOf (kBusHealthShareOfAreaW, areaW)));
    layout.busHealth = box (areaRight - busHealthW, controlsTop, busHealthW, controlsH);

    // Knob grid: five columns, two rows; the quality cell takes row 2, column 4.
    const int gridW = areaW - busHealthW - juce::jmin (areaW - busHealthW, pad);
    const int columnW = gridW / kGridColumns;
    const int cellInset = px (len::cellInset);
    const int cellW = juce::jmax (0, columnW - 2 * cellInset);
    const int rowH = juce::jmax (0, controlsH / 2);
    const int rowTop[2] = { controlsTop, controlsTop + rowH };
    auto cellX = [&] (int column) { return pad + cellInset + column * columnW; };

    const int labelH = px (len::knobLabelH);
    const int valueBoxH = px (len::valueBoxH);
    const int knobSide = juce::jlimit (px (len::knobMinSide), px (len::knobMaxSide),
                                       juce::jmin (rowH - valueBoxH - labelH - px (len::knobSpareH), cellW - gap));
    const int knobBlockH = juce::jmin (rowH, valueBoxH + labelH + cellInset + knobSide);

    for (int i = 0; i < kNumControls; ++i)
    {
        const int row = i < kKnobsInFirstRow ? 0 : 1;
        const int x = cellX (i < kKnobsInFirstRow ? i : i - kKnobsInFirstRow);
        const int top = rowTop[row] + (rowH - knobBlockH) / 2;
        int blockLeft = knobBlockH;
        const int shownLabelH = take (blockLeft, labelH);
        const int labelGap = take (blockLeft, cellInset);

        auto& knob = layout.knobs[i];
        knob.label = box (x, top, cellW, shownLabelH);
        knob.slider = box (x, top + shownLabelH + labelGap, cellW, blockLeft);
        knob.textBoxWidth = juce::jmax (kMinValueBoxW, cellW - inset);
        knob.textBoxHeight = valueBoxH;
    }

    {
        const int x = cellX (kQualityColumn);
        const int choiceH = px (len::qualityChoiceH);
        const int deltaH = px (len::deltaButtonH);
        const int blockH = juce::jmin (rowH, inset + labelH + gap + choiceH + deltaH);
        int y = rowTop[1] + (rowH - blockH) / 2;
        int blockLeft = blockH;
        const int captionH = take (blockLeft, labelH);
        layout.qualityCaption = box (x, y, cellW, captionH);
        y += captionH;
        y += take (blockLeft, inset);

        const int choiceSlice = take (blockLeft, choiceH);
        const int choiceW = juce::jmin (px (len::qualityChoiceMaxW), cellW - inset);
        layout.qualityChoice = box (x + cellInset + (juce::jmax (0, cellW - 2 * cellInset) - choiceW) / 2,
                                    y + (choiceSlice - choiceH) / 2, choiceW, choiceH);
        y += choiceSlice;
        y += take (blockLeft, gap);

        const int deltaSlice = take (blockLeft, deltaH);
        const int deltaW = juce::jmin (px (len::deltaButtonMaxW), cellW);
        layout.deltaButton = box (x + (cellW - deltaW) / 2, y + (deltaSlice - deltaH) / 2, deltaW, deltaH);
    }

    return layout;
}
} // namespace bw::ui
