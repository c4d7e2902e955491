#pragma once

#include "model/Bands.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The Track display: the own band levels as a filled curve ("Spur") with peak hold, the loudest
// competing peer per band, and the gain reduction as bars hanging from the top, over a log
// frequency axis from 40 Hz to 18 kHz. The editor's refresh timer feeds it one frame per tick.
class SpectrumView : public juce::Component
{
public:
    struct FreqLabel
    {
        double hz;
        const char* text;
    };
    static const FreqLabel kFreqLabels[8];

    static constexpr int kPoints = bw::kNumBands + 2; // band centres plus both plot edges

    SpectrumView();

    // One display tick: smoothing, peak hold and the new peer and reduction values. The
    // overload with a time stamp takes the high-resolution millisecond counter value explicitly.
    void pushFrame (const float* ownDb, const float* peersDbIn, const float* reductionDb);
    void pushFrame (const float* ownDb, const float* peersDbIn, const float* reductionDb, double nowMs);

    // Geometry of the current size and scale.
    juce::Rectangle<float> plotArea() const noexcept;
    static juce::Rectangle<float> plotAreaFor (float w, float h, float s) noexcept;
    static float xForHz (const juce::Rectangle<float>& plot, double hz) noexcept;
    static float yForDb (const juce::Rectangle<float>& plot, float db) noexcept;

    // The curve through the band levels, as Bézier segments of a Catmull-Rom spline whose control
    // points stay within yMin..yMax so the curve cannot overshoot the plot vertically.
    static juce::Path smoothedPath (const juce::Point<float> (&points)[kPoints], float yMin, float yMax);
    static juce::String levelAxisLabel (int db);

    // The read-out shown for the current hoverX (empty when not hovering).
    juce::String hoverText() const;
    int hoverBand() const noexcept;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    float spurDb[bw::kNumBands];
    float peakDb[bw::kNumBands];
    double peakTimeMs[bw::kNumBands];
    float peersDb[bw::kNumBands];
    float grDb[bw::kNumBands];
    double lastFrameMs = 0.0;
    float scale = 1.0f;
    int hoverX = -1;

private:
    double hoverHz() const noexcept;
    void curvePoints (const float* db, const juce::Rectangle<float>& plot, juce::Point<float> (&out)[kPoints]) const;
    void drawAxes (juce::Graphics&, const juce::Rectangle<float>& plot) const;
    void drawCurves (juce::Graphics&, const juce::Rectangle<float>& plot) const;
    void drawLegend (juce::Graphics&, float x0, float y0, float rowH) const;
    void drawHoverReadout (juce::Graphics&, const juce::Rectangle<float>& plot, float x0, float y0, float rowH) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
