#pragma once

#include <juce_graphics/juce_graphics.h>

// The collision matrix's colours, shared by the Master display and every other picture of the
// matrix, so that a cell of some overlap looks the same wherever it is drawn.
namespace bw::ui
{
// Cell colour for an overlap in dB above the gate: bg up to 0 dB, towards accent up to 6 dB,
// towards hot up to 12 dB, hot beyond. NaN counts as 0 dB.
juce::Colour matrixCellColour (float overlapDb) noexcept;

// The number on a cell: dark on the bright (orange and red) fills, light on the dark ones.
juce::Colour matrixTextColour (juce::Colour fill) noexcept;

// The legend's bar, the cell colours from 0 dB at x0 to 12 dB at x1.
juce::ColourGradient matrixLegendGradient (float x0, float x1);
} // namespace bw::ui
