#pragma once

#include "ui/DisplayTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

// The Master display: for up to 12 Track instances on the bus, an n × n grid whose cells are
// coloured by how far the pair's loudest common band rises above the collision gate.
class MatrixView : public juce::Component, public juce::TooltipClient
{
public:
    static constexpr int kMaxTracks = 12;
    static constexpr int kLabelChars = 12;

    // The integer layout of the current size and scale; cw and ch are 0 without tracks.
    struct Geometry
    {
        int margin, innerW, innerH;
        int gridX, gridY, gridW, gridH;
        float cellW, cellH;
    };

    MatrixView();

    Geometry geometry() const noexcept;

    // Overlap of tracks a and b in dB above the gate; below 0 when no common band reaches it.
    float cellDb (int a, int b) const noexcept;
    // (column, row) of the cell under a point, or (-1, -1).
    std::pair<int, int> cellAt (juce::Point<int> p) const noexcept;

    static juce::String labelFor (const MatrixTrack& track);
    static juce::String nameOf (const MatrixTrack& track);

    juce::String tooltipAt (juce::Point<int> p) const;
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    MatrixTrack tracks[kMaxTracks]{};
    int trackCount = 0;
    int hoverRow = -1;
    int hoverCol = -1;
    float scale = 1.0f;

private:
    int count() const noexcept { return juce::jlimit (0, kMaxTracks, trackCount); }
    void paintEmptyState (juce::Graphics&, const Geometry&) const;
    void paintCells (juce::Graphics&, const Geometry&) const;
    void paintLabels (juce::Graphics&, const Geometry&) const;
    void paintLegend (juce::Graphics&, const Geometry&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixView)
};
