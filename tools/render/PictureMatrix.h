#pragma once

#include "tools/render/BandStats.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace bw::render::picture
{
// One track of the collision matrix: its name and its band levels.
struct MatrixEntry
{
    juce::String name;
    const BandFrame* levels;
};

struct MatrixGeometry
{
    int cell = 0;
    int width = 0;
    int height = 0;
};

inline constexpr int kMatrixLabelWidth = 78;

// Square cells as large as the width allows (8 to 56 px), the card around them.
MatrixGeometry matrixGeometry (int numTracks, int maxWidth);

// The collision matrix as the plug-in's own matrix view lays it out and colours it. With a
// reference (the matrix before processing), each cell also shows its change against it.
void drawMatrix (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title,
                 const std::vector<MatrixEntry>& entries, const std::vector<MatrixEntry>* reference, int cell);
} // namespace bw::render::picture
