// When the processor gets measured transform plans: an offline preparation (a bounce) returns with
// them made, so every frame of the render runs the same plans; a real-time one returns at once
// and they arrive from the planner's thread. Either way the wisdom lands in the user's own file,
// readable by nobody else.
#include "plugin/TransformPlans.h"
#include "engine/FftPlanner.h"
#include "engine/FftWisdomFile.h"
#include "engine/RealFft.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
bool everyLevelRunsMeasuredPlans (BandwardenAudioProcessor& processor)
{
    // A stage takes plans up at its next frame: one hop of every level.
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    bool all = true;
    for (int level = 0; level < 3; ++level)
    {
        buffer.clear();
        processor.engine.switchLevel (level);
        processor.engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 4096, true, 1.0f, false);
        all = all && processor.engine.gains[level].fft.runsMeasuredPlans();
    }
    return all;
}
} // namespace

TEST (TransformPlans, TheWisdomIsTheUsersOwnFileInTheKolvaneFolder)
{
    EXPECT_EQ (bw::transformWisdomFile().getFullPathName(),
               bw::test::homeFolder().getChildFile (".config/Kolvane/Bandwarden/fftw.wisdom").getFullPathName());
}

TEST (TransformPlans, AnOfflinePreparationReturnsWithMeasuredPlans)
{
    if (! bw::RealFft::kMeasuresPlans)
        GTEST_SKIP() << "the FFT backend is JUCE's, which has nothing to measure";
    bw::FftPlanner::get().setMeasuring (true);
    BandwardenAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (bw::FftPlanner::get().waitUntilIdle (std::chrono::milliseconds (0))) << "nothing left for later";
    EXPECT_TRUE (everyLevelRunsMeasuredPlans (processor));

    struct stat info = {};
    ASSERT_EQ (stat (bw::transformWisdomFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    std::string wisdom;
    EXPECT_EQ (bw::fftwisdom::read (bw::transformWisdomFile().getFullPathName().toStdString(),
                                    bw::FftPlanner::wisdomKey(), wisdom),
               bw::fftwisdom::ReadResult::read);
}

TEST (TransformPlans, ARealTimePreparationGetsThemFromThePlannersThread)
{
    if (! bw::RealFft::kMeasuresPlans)
        GTEST_SKIP() << "the FFT backend is JUCE's, which has nothing to measure";
    bw::FftPlanner::get().setMeasuring (true);
    BandwardenAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (bw::FftPlanner::get().waitUntilIdle (std::chrono::seconds (60)));
    EXPECT_TRUE (everyLevelRunsMeasuredPlans (processor));
    EXPECT_TRUE (bw::transformWisdomFile().existsAsFile());
}
