/*
 * Draws a segmented selector bar and keeps it in step with one parameter through a
 * ParameterAttachment. Clicks are turned into a segment index by segmentAt and written to the
 * parameter; the highlight moves when the attachment calls parameterChanged, which sets
 * selectedIndex for the next paint. Hovering touches only hoverIndex. Indices double as
 * denormalised parameter values, so the parameter's range has to count the segments from 0 in
 * steps of one.
 */
#include "ui/SegmentedChoice.h"

#include "ui/Palette.h"

using namespace bw::ui;

SegmentedChoice::SegmentedChoice (juce::RangedAudioParameter& parameterToControl, juce::StringArray segmentLabels) :
    parameter (parameterToControl), labels (std::move (segmentLabels)),
    attachment (
        parameterToControl, [this] (float v) { parameterChanged (v); }, nullptr)
{
    // The attachment reports changes only, so the current value has to be asked for once. Doing it
    // in the body matters: selectedIndex is declared after the attachment and gets its initial 0
    // later.
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SegmentedChoice::parameterChanged (float denormalisedValue)
{
    // The inner jmax keeps the upper limit at 0 when there are no labels, where size() - 1 would
    // be -1.
    selectedIndex = juce::jlimit (0, juce::jmax (labels.size() - 1, 0), juce::roundToInt (denormalisedValue));
    repaint();
}

int SegmentedChoice::segmentAt (int x) const noexcept
{
    const int n = labels.size();
    const int w = getWidth();
    if (n < 1 || w <= 0)
        return -1;

    // With 3 labels over 300 px, x = 150 gives 450 / 300 = 1. An x beyond either edge, as a drag
    // can deliver, lands on the nearest end segment.
    return juce::jlimit (0, n - 1, (n * x) / w);
}

void SegmentedChoice::mouseMove (const juce::MouseEvent& e)
{
    const int k = segmentAt (e.getPosition().x);
    if (k != hoverIndex)
    {
        hoverIndex = k;
        repaint();
    }
}

void SegmentedChoice::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex >= 0)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SegmentedChoice::mouseDown (const juce::MouseEvent& e)
{
    // selectedIndex follows through the attachment's callback, so host and UI never disagree.
    const int k = segmentAt (e.getPosition().x);
    if (k >= 0 && k != selectedIndex)
        attachment.setValueAsCompleteGesture ((float) k);
}

void SegmentedChoice::mouseDoubleClick (const juce::MouseEvent&)
{
    // getDefaultValue() is normalised while the attachment expects a denormalised value, hence the
    // conversion.
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

void SegmentedChoice::paint (juce::Graphics& g)
{
    const int n = labels.size();
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax ((float) getWidth() - 1.0f, 0.0f),
                                    juce::jmax ((float) getHeight() - 1.0f, 0.0f));
    const float sw = r.getWidth() / (float) juce::jmax (n, 1);
    const float corner = juce::jmin (5.0f * scale, r.getHeight() * 0.3f);

    g.setColour (col::panelHi);
    g.fillRoundedRectangle (r, corner);

    g.setFont (font (juce::jmin (r.getHeight() * 0.5f, 10.0f * scale), true).withExtraKerningFactor (0.08f));

    // Without labels one blank segment is still drawn, so the bar keeps its shape.
    for (int i = 0; i < juce::jmax (n, 1); ++i)
    {
        const float x = 0.5f + (float) i * sw;
        const bool selected = i == selectedIndex;
        const bool hovered = ! selected && i == hoverIndex;

        if (selected || hovered)
        {
            g.setColour (selected ? col::accent : brighter (col::raised, 0.1f));
            g.fillRoundedRectangle (
                { x + 1.5f, 2.0f, juce::jmax (sw - 3.0f, 0.0f), juce::jmax (r.getHeight() - 3.0f, 0.0f) },
                juce::jmax (corner - 1.0f, 1.0f));
        }

        g.setColour (selected ? col::bg : (hovered ? col::text : col::textDim));
        g.drawFittedText (i < n ? labels[i] : juce::String(),
                          { juce::roundToInt (x) + 2, 0, juce::jmax (juce::roundToInt (sw) - 4, 0),
                            juce::jmax (juce::roundToInt (r.getHeight()), 0) },
                          juce::Justification::centred, 1, 0.75f);
    }

    g.setColour (isMouseOver (false) ? col::outlineHi : col::outline);
    g.drawRoundedRectangle (r, corner, 1.0f);
}
