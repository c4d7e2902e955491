// Hosts call the processor from several threads at once: the audio callback on its own thread,
// state saves and restores, track names and parameter changes on others, the editor's refresh on
// the message thread. Run under
// ThreadSanitizer (scripts/sanitize.sh tsan) this shows the absence of data races; in every
// build it shows that nothing deadlocks and the audio stays finite.
#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "tests/support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr auto kRunTime = std::chrono::milliseconds (1500);

template <typename Fn> std::thread loopUntil (std::atomic<bool>& stop, Fn fn)
{
    return std::thread (
        [&stop, fn]() mutable
        {
            for (int i = 0; ! stop.load(); ++i)
                fn (i);
        });
}
} // namespace

TEST (ThreadSafety, AudioKeepsRunningWhileOtherThreadsSaveRestoreRenameApplyPresetsAndTheEditorRefreshes)
{
    BandwardenAudioProcessor processor, peer;
    processor.prepareToPlay (48000.0, 256);
    peer.prepareToPlay (48000.0, 256);

    juce::MemoryBlock savedState;
    bw::test::setParam (processor, "maxCut", 9.0f);
    processor.setAbSnapshot (0, processor.createParamSnapshot());
    processor.getStateInformation (savedState);

    std::atomic<bool> stop{ false };
    std::atomic<bool> nonFinite{ false };
    std::atomic<int> audioBlocks{ 0 };
    std::vector<std::thread> threads;

    threads.push_back (loopUntil (stop,
                                  [&] (int)
                                  {
                                      juce::AudioBuffer<float> buffer (2, 256), peerBuffer (2, 256);
                                      bw::test::Sine sine{ 80.0, 0.5f }, peerSine{ 80.0, 0.5f };
                                      juce::MidiBuffer midi;
                                      sine.fill (buffer);
                                      peerSine.fill (peerBuffer);
                                      peer.processBlock (peerBuffer, midi);
                                      processor.processBlock (buffer, midi);
                                      for (int i = 0; i < buffer.getNumSamples(); ++i)
                                          if (! std::isfinite (buffer.getSample (0, i)) ||
                                              ! std::isfinite (buffer.getSample (1, i)))
                                              nonFinite = true;
                                      ++audioBlocks;
                                  }));

    threads.push_back (loopUntil (stop,
                                  [&] (int i)
                                  {
                                      juce::MemoryBlock block;
                                      processor.getStateInformation (block);
                                      if (i % 2 == 0)
                                          processor.setStateInformation (savedState.getData(),
                                                                         (int) savedState.getSize());
                                      else
                                          processor.setStateInformation (block.getData(), (int) block.getSize());
                                  }));

    threads.push_back (loopUntil (stop,
                                  [&] (int i)
                                  {
                                      juce::AudioProcessor::TrackProperties props;
                                      props.name = i % 3 == 0   ? juce::String ("Drums/Kick In")
                                                   : i % 3 == 1 ? juce::String ("Bass")
                                                                : juce::String ("Drums/");
                                      processor.updateTrackProperties (props);
                                  }));

    threads.push_back (loopUntil (stop,
                                  [&] (int i)
                                  {
                                      bw::applyPreset (processor.apvts, i % bw::kNumFactoryPresets);
                                      processor.setAbSnapshot (i % 2, processor.createParamSnapshot());
                                      processor.applyParamSnapshot (processor.getAbSnapshot ((i + 1) % 2));
                                      bw::test::setParam (processor, "quality", (float) (i % 3));
                                  }));

    // Meanwhile the message thread (this one) runs the housekeeping timer and the editor's
    // refresh, as while the window is open: latency, automatic preset, display arrays, bus,
    // A/B slot, a layout pass and an A/B switch or copy now and then.
    {
        BandwardenAudioProcessorEditor editor (processor);
        const auto end = std::chrono::steady_clock::now() + kRunTime;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            processor.runHousekeeping (juce::Time::getMillisecondCounter());
            editor.timerCallback();
            if (i % 20 == 0)
                editor.setSize (640 + (i % 7) * 90, 380 + (i % 5) * 90);
            if (i % 6 == 3)
                editor.selectAb ((i / 6) % 2);
            if (i % 9 == 4)
                editor.copyToOtherSlot();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
    stop = true;
    for (auto& t : threads)
        t.join();

    EXPECT_FALSE (nonFinite.load());
    EXPECT_GT (audioBlocks.load(), 10);

    // The instance is still coherent afterwards: a save restores into a fresh one.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    BandwardenAudioProcessor fresh;
    fresh.setStateInformation (finalState.getData(), (int) finalState.getSize());
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (fresh.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue());
}
