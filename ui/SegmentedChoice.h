#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A rounded bar of equal segments, one per label, bound to a parameter with a few discrete values.
// A click selects a segment, a double-click anywhere restores the default, and the highlight
// follows the parameter whoever changes it. Must be destroyed before the parameter.
class SegmentedChoice : public juce::Component, public juce::SettableTooltipClient
{
public:
    SegmentedChoice (juce::RangedAudioParameter& parameterToControl, juce::StringArray segmentLabels);

    // The segment under a mouse x for the current width, or -1 when there is none.
    int segmentAt (int x) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter& parameter;
    juce::StringArray labels;
    juce::ParameterAttachment attachment;
    int selectedIndex = 0;
    int hoverIndex = -1;
    float scale = 1.0f;

private:
    void parameterChanged (float denormalisedValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoice)
};
