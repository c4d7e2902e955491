#pragma once

#include "editor/ControlDefs.h"

#include <juce_graphics/juce_graphics.h>

namespace bw::ui
{
// The window's UI scale for a size: the smaller of the two ratios to 720 × 420, kept within
// 0.85..1.8 (the window limits keep it within 0.889..1.778 unless a host forces another size).
float editorScale (int width, int height) noexcept;

// x · s rounded to the nearest integer, ties to even; the product is formed in single precision
// so that every size of the layout is reproducible from the scale alone.
int scaledPx (float x, float s) noexcept;

// Where every child of the editor goes for a window of width × height. Plain integer arithmetic,
// no component needed, so the whole layout can be checked as a table.
struct EditorLayout
{
    struct Knob
    {
        juce::Rectangle<int> label, slider;
        int textBoxWidth, textBoxHeight;
    };

    float scale;
    juce::Rectangle<int> header;
    juce::Rectangle<int> modeChoice, roleChoice;
    juce::Rectangle<int> abButtonA, abButtonB, abCopyButton, presetBox;
    juce::Rectangle<int> statusLabel, latencyLabel;
    juce::Rectangle<int> display, modeBadge, deltaBadge;
    juce::Rectangle<int> busHealth;
    Knob knobs[kNumControls];
    juce::Rectangle<int> qualityCaption, qualityChoice, deltaButton;
};

EditorLayout computeEditorLayout (int width, int height) noexcept;
} // namespace bw::ui
