#pragma once

#include "tools/render/Results.h"

#include <juce_graphics/juce_graphics.h>

namespace bw::render::picture
{
// A stem's card: its band levels before and after on the plug-in's spectrum axes (40 Hz to
// 18 kHz logarithmic, -72 to +6 dB) and the mean reduction per band as bars hanging from the top
// on a 0 to 18 dB scale, as the plug-in's spectrum view draws its gain reduction.
void drawStem (juce::Graphics& g, juce::Rectangle<int> card, const StemResult& stem);
} // namespace bw::render::picture
