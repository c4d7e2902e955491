// The shipped VST3 with its editor open while the host automates every parameter: the controls'
// attachments hear of every change inside the process call, and it still never allocates, locks
// or blocks. (The editor's attachments are the same code in the LV2, whose editor the framework's
// LV2 host can only embed in a real X session.)
#include "tests/hosted/CallStackText.h"
#include "tests/hosted/RealtimeSession.h"

#include <gtest/gtest.h>

namespace
{
using bw::test::Automation;
using bw::test::Format;
namespace realtime = bw::test::realtime;

} // namespace

TEST (EditorOpen, Vst3AutomationDuringPlaybackStaysRealtimeSafe)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    juce::String error;
    auto plugin = bw::test::loadWatched (Format::vst3, rate, block, error);
    ASSERT_NE (plugin, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    Automation automation (*plugin);
    ASSERT_TRUE (automation.complete());

    juce::AudioBuffer<float> buffer (2, block);
    realtime::clearRecordedEvents();
    const auto armedBefore = bw::test::armedProcessCalls();
    constexpr int blocks = (int) (rate / block); // one second
    bw::test::runOnAudioThread (
        [&]
        {
            juce::Random random (3);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (auto* p : { automation.mode, automation.priority, automation.amount, automation.maxCut,
                                 automation.attack, automation.release, automation.rangeLo, automation.rangeHi,
                                 automation.mix, automation.quality, automation.mirror, automation.delta })
                    Automation::set (p, random.nextFloat());
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < block; ++s)
                        buffer.setSample (ch, s, 0.3f * (random.nextFloat() - 0.5f));
                plugin->processBlock (buffer, midi);
            }
        });

    EXPECT_EQ (bw::test::armedProcessCalls() - armedBefore, (size_t) blocks);
    const auto violations = realtime::violationCount();
    EXPECT_EQ (violations, 0u) << bw::test::describeViolations (realtime::recordedEvents(), violations);
    editor.reset();
    plugin->releaseResources();
}
