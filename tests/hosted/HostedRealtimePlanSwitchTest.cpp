// The shipped binaries measure their transform plans in the background after a real-time
// preparation and take them up while audio runs. That switch happens here under the real-time
// watch: from the first block, while the binary's planner is still measuring (this process's
// HOME has no wisdom yet), until it has written its wisdom file, and then through every quality
// level, so every length's stage runs its measured plans inside the watched process calls.
#include "tests/hosted/CallStackText.h"
#include "tests/hosted/RealtimeSession.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{
using bw::test::Automation;
using bw::test::Format;
namespace realtime = bw::test::realtime;

juce::File wisdomFile()
{
    return bw::test::homeFolder().getChildFile (".config/Kolvane/Bandwarden/fftw.wisdom");
}

class HostedRealtimePlanSwitch : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostedRealtimePlanSwitch, MeasuredPlansTakeOverInsideWatchedProcessCalls)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    const auto format = GetParam();
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 128;
    ASSERT_FALSE (wisdomFile().exists()) << "this process's HOME is fresh";

    juce::String error;
    auto plugin = bw::test::loadWatched (format, kRate, kBlock, error);
    ASSERT_NE (plugin, nullptr) << error;
    Automation automation (*plugin);
    ASSERT_TRUE (automation.complete());
    juce::AudioBuffer<float> buffer (2, kBlock);

    realtime::clearRecordedEvents();
    const auto armedBefore = bw::test::armedProcessCalls();
    int blocksRun = 0;
    bool plannedWhileRunning = false;
    bw::test::runOnAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto run = [&] (int blocks)
            {
                for (int b = 0; b < blocks; ++b, ++blocksRun)
                {
                    for (int s = 0; s < kBlock; ++s, phase += 2.0 * juce::MathConstants<double>::pi / kRate)
                    {
                        const auto v = 0.3f * (float) std::sin (220.0 * phase);
                        buffer.setSample (0, s, v);
                        buffer.setSample (1, s, 0.5f * v);
                    }
                    plugin->processBlock (buffer, midi);
                }
            };
            // Until the planner is done (it writes its wisdom once every length runs measured
            // plans), at most a minute on a busy machine.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            Automation::set (automation.quality, Automation::level (1));
            while (! wisdomFile().existsAsFile() && std::chrono::steady_clock::now() < deadline)
                run (16);
            plannedWhileRunning = wisdomFile().existsAsFile() && blocksRun > 0;
            // Then a few hops of every level, each taking its measured plans at a frame.
            for (const int level : { 0, 2, 1 })
            {
                Automation::set (automation.quality, Automation::level (level));
                run (4 * 4096 / kBlock);
            }
        });

    EXPECT_TRUE (plannedWhileRunning) << "the binary's planner did not finish while audio ran";
    EXPECT_EQ (bw::test::armedProcessCalls() - armedBefore, (size_t) blocksRun)
        << "the watch was not armed in every process call";
    const auto violations = realtime::violationCount();
    EXPECT_EQ (violations, 0u) << bw::test::describeViolations (realtime::recordedEvents(), violations);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRealtimePlanSwitch, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& f)
                          { return std::string (bw::test::formatName (f.param)); });
