#pragma once

#include "tools/render/Results.h"

#include <juce_graphics/juce_graphics.h>

namespace bw::render
{
// The results as one picture, drawn offscreen in the product's palette: the collision matrix
// before and after, a summary of the reductions, and per stem its band levels before and after
// with the mean reduction per band as bars hanging from the top, as the plug-in's spectrum shows.
juce::Image drawPicture (const RenderResult& result);
} // namespace bw::render
