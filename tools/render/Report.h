#pragma once

#include "tools/render/Results.h"

namespace bw::render
{
// The text report, the same on the terminal and in report.txt.
juce::String buildReport (const RenderResult& result);

// "66 Hz", "1.2 kHz".
juce::String hzText (double hz);

// The factory preset's name, or "Custom".
juce::String presetName (int presetIndex);
} // namespace bw::render
