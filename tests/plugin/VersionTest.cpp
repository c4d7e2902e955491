// The version lives in the file VERSION: the start log line, the editor (generated/Version.h) and
// the plug-in formats hosts read (JucePlugin_VersionString) all show that one.
#include "generated/Version.h"
#include "tests/plugin/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace bw::test;

TEST (Version, LogEditorAndHostsShowTheVersionInTheVersionFile)
{
    const auto fromFile = juce::File (BW_VERSION_FILE).loadFileAsString().trim();
    ASSERT_TRUE (fromFile.matchesWildcard ("*.*.*", false)) << fromFile;

    EXPECT_EQ (juce::String (bw::kVersionText), fromFile);
    EXPECT_EQ (juce::String (JucePlugin_VersionString), fromFile);

    LogWatch log;
    BandwardenAudioProcessor processor;
    const auto starts = log.messagesStartingWith ("START ");
    ASSERT_EQ (starts.size(), 1);
    EXPECT_TRUE (starts[0].startsWith ("START v" + fromFile + " format=")) << starts[0];
}
