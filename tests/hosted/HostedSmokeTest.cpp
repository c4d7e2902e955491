/*
 * Checks only that BW_VST3_PATH exists, as file or folder, without loading it.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

TEST (HostedSmoke, Vst3BinaryExists)
{
    EXPECT_TRUE (juce::File (BW_VST3_PATH).exists());
}
