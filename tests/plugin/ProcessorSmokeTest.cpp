/*
 * Pushes one silent stereo block through a default-configured processor, then checks its reported
 * latency and bus slot.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, ConstructsPreparesAndProcesses)
{
    BandwardenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getLatencySamples(), 2048);
    // Needs a free bus slot: with all of them taken, getOwnSlot gives -1.
    EXPECT_GE (processor.getOwnSlot(), 0);
}
