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

EditorLayout computeEditorLayout (int W, int H) noexcept
{
    EditorLayout L{};
    const float s = editorScale (W, H);
    L.scale = s;
    auto R = [s] (float x) { return scaledPx (x, s); };

    const int pad = R (10);
    const int aw = juce::jmax (0, W - 2 * pad);
    const int ah = juce::jmax (0, H - 2 * pad);
    const int xr = pad + aw;
    const int u = R (4);
    const int g = R (8);
    int restH = ah;

    // Header row: logo, mode and role from the left; preset box, copy, B and A from the right.
    const int hh = take (restH, R (28));
    L.header = box (pad, pad, aw, hh);
    {
        const int iy = pad + u;
        const int ih = juce::jmax (0, hh - 2 * u);
        int rest = aw;
        int x = pad + take (rest, R (122));
        const int modeW = take (rest, R (96));
        L.modeChoice = box (x, iy, modeW, ih);
        x += modeW + take (rest, g);
        L.roleChoice = box (x, iy, take (rest, R (112)), ih);

        int right = xr;
        const int presetWanted = juce::jlimit (R (168), R (300), (int) (0.27f * (float) W));
        const int presetW = take (rest, presetWanted);
        right -= presetW;
        L.presetBox = box (right, pad + R (3), presetW, hh - 2 * R (3));
        right -= take (rest, pad);
        const int copyW = take (rest, R (40));
        right -= copyW;
        L.abCopyButton = box (right, iy, copyW, ih);
        right -= take (rest, u);
        const int bW = take (rest, R (26));
        right -= bW;
        L.abButtonB = box (right, iy, bW, ih);
        right -= take (rest, R (3));
        const int aW = take (rest, R (26));
        right -= aW;
        L.abButtonA = box (right, iy, aW, ih);
    }

    // Body: display on top, controls below, one status line at the bottom.
    const int bodyGap = take (restH, R (9));
    const int yb = pad + hh + bodyGap;
    int bh = restH;

    const int sh = take (bh, R (16));
    const int statusY = yb + bh;
    const int latencyW = juce::jmin (aw, R (220));
    L.latencyLabel = box (xr - latencyW, statusY, latencyW, sh);
    L.statusLabel = box (pad, statusY, aw - latencyW, sh);
    take (bh, u);

    const int h1 = bh;
    const int controlsWanted = juce::jlimit (R (160), R (210), (int) (0.44f * (float) h1));
    const int dh = juce::jmin (h1, juce::jmax (h1 - g - controlsWanted, R (90)));
    L.display = box (pad, yb, aw, dh);

    const int badgeY = yb + R (12);
    L.modeBadge = box (xr - R (28) - R (66), badgeY, R (60), R (17));
    L.deltaBadge = box (xr - R (28) - 2 * R (66), badgeY, R (60), R (17));

    int ch = h1 - dh;
    const int yc = yb + dh + take (ch, g);

    const int healthW = juce::jmin (aw, juce::jlimit (R (220), R (380), (int) (0.34f * (float) aw)));
    L.busHealth = box (xr - healthW, yc, healthW, ch);

    // Knob grid: five columns, two rows; the quality cell takes row 2, column 4.
    const int gridW = aw - healthW - juce::jmin (aw - healthW, pad);
    const int cw = gridW / 5;
    const int n = R (2);
    const int ew = juce::jmax (0, cw - 2 * n);
    const int rh = juce::jmax (0, ch / 2);
    const int rowTop[2] = { yc, yc + rh };
    auto columnX = [&] (int k) { return pad + n + k * cw; };

    const int lh = R (14);
    const int vb = R (16);
    const int ks = juce::jlimit (R (24), R (64), juce::jmin (rh - vb - lh - R (6), ew - g));
    const int bhk = juce::jmin (rh, vb + lh + n + ks);

    for (int i = 0; i < kNumControls; ++i)
    {
        const int row = i < 5 ? 0 : 1;
        const int xk = columnX (i < 5 ? i : i - 5);
        const int top = rowTop[row] + (rh - bhk) / 2;
        int rest = bhk;
        const int labelH = take (rest, lh);
        const int gap = take (rest, n);

        auto& knob = L.knobs[i];
        knob.label = box (xk, top, ew, labelH);
        knob.slider = box (xk, top + labelH + gap, ew, rest);
        knob.textBoxWidth = juce::jmax (40, ew - u);
        knob.textBoxHeight = vb;
    }

    {
        const int x4 = columnX (4);
        const int q = juce::jmin (rh, u + lh + g + R (20) + R (22));
        int y = rowTop[1] + (rh - q) / 2;
        int rest = q;
        const int captionH = take (rest, lh);
        L.qualityCaption = box (x4, y, ew, captionH);
        y += captionH;
        y += take (rest, u);

        const int choiceSlice = take (rest, R (20));
        const int choiceW = juce::jmin (R (110), ew - u);
        L.qualityChoice =
            box (x4 + n + (juce::jmax (0, ew - 2 * n) - choiceW) / 2, y + (choiceSlice - R (20)) / 2, choiceW, R (20));
        y += choiceSlice;
        y += take (rest, g);

        const int deltaSlice = take (rest, R (22));
        const int deltaW = juce::jmin (R (46), ew);
        L.deltaButton = box (x4 + (ew - deltaW) / 2, y + (deltaSlice - R (22)) / 2, deltaW, R (22));
    }

    return L;
}
} // namespace bw::ui
