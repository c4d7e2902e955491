// The shipped VST3 and LV2 bypassed by their host (the VST3 wrapper's bypass parameter, the LV2
// enabled port), as a DAW does it: the host goes on compensating the reported latency, so the
// bypassed track must come out delayed by exactly that, switch without a click, and stay on the
// bus for its peers.
#include "bus/SharedBus.h"
#include "tests/hosted/HostedPlugin.h"
#include "tests/support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using bw::test::Format;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBand = 3; // about 78 Hz

class HostedBypass : public testing::TestWithParam<Format>
{
};

size_t samplesOf (double seconds)
{
    return (size_t) (seconds * kSampleRate) / kBlock * kBlock;
}

float largestStep (const std::vector<float>& signal, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (signal[i] - signal[i - 1]));
    return step;
}

// The fresh slot that none of the given ones is: the hosted instance's.
int otherFreshSlot (std::initializer_list<int> known)
{
    const auto& bus = bw::SharedBus::get();
    int found = -1;
    for (int i = 0; i < bw::kBusSlots; ++i)
        if (bus.isFresh (i, juce::Time::getMillisecondCounter()) &&
            std::find (known.begin(), known.end(), i) == known.end())
            found = found < 0 ? i : -2;
    return found;
}

float publishedLevel (int slot)
{
    bw::SlotSnapshot snapshot;
    return bw::SharedBus::get().readSlot (slot, snapshot) ? snapshot.bands[kBand] : bw::kNothingDb;
}
} // namespace

TEST_P (HostedBypass, BypassedOutputIsTheInputDelayedByTheLatencyAndTheTrackStaysOnTheBus)
{
    juce::String error;
    auto plugin = bw::test::loadBuiltPlugin (GetParam(), kSampleRate, kBlock, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper offers its host no bypass";
    plugin->prepareToPlay (kSampleRate, kBlock);

    // A louder track in the same band, in this process and on the same bus: the hosted instance
    // (automatic mode, the default) carves its max cut under it while it plays.
    BandwardenAudioProcessor loud;
    loud.prepareToPlay (kSampleRate, kBlock);
    bw::test::Sine loudSine{ bw::bandCentreHz (kBand), 0.9f, kSampleRate };
    bw::test::Sine sine{ bw::bandCentreHz (kBand), 0.2f, kSampleRate };

    // Played 1.5 s, bypassed 1 s, played 1 s.
    const size_t bypassAt = samplesOf (1.5), playAt = bypassAt + samplesOf (1.0), end = playAt + samplesOf (1.0);
    std::vector<float> input, output;
    float levelPlaying = bw::kNothingDb, levelBypassed = bw::kNothingDb;
    juce::AudioBuffer<float> buffer (2, kBlock), loudBuffer (2, kBlock);
    juce::MidiBuffer midi;
    while (output.size() < end)
    {
        const size_t at = output.size();
        if (at == bypassAt || at == playAt)
        {
            if (at == bypassAt)
                levelPlaying = publishedLevel (otherFreshSlot ({ loud.getOwnSlot() }));
            bypass->setValue (at == bypassAt ? 1.0f : 0.0f); // handed over with the next block
        }
        if (at == playAt)
            levelBypassed = publishedLevel (otherFreshSlot ({ loud.getOwnSlot() }));
        loudSine.fill (loudBuffer);
        loud.processBlock (loudBuffer, midi);
        sine.fill (buffer);
        input.insert (input.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        plugin->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    }

    const auto latency = (size_t) plugin->getLatencySamples();
    EXPECT_EQ (latency, 2048u);
    const auto notDelayedInput = [&] (size_t from, size_t to)
    {
        int wrong = 0;
        for (size_t i = from; i < to; ++i)
            wrong += output[i] != input[i - latency] ? 1 : 0;
        return wrong;
    };
    // The mix glides over 20 ms; from then on the bypassed output is the delayed input, and
    // around the bypass the track carves.
    const size_t glide = (size_t) (0.025 * kSampleRate);
    EXPECT_EQ (notDelayedInput (bypassAt + glide, playAt), 0);
    EXPECT_GT (notDelayedInput (bypassAt - samplesOf (0.2), bypassAt), (int) samplesOf (0.15));
    EXPECT_GT (notDelayedInput (playAt + glide, playAt + samplesOf (0.2)), (int) samplesOf (0.15));

    // A hard switch would jump by the cut part of the signal, about 0.1; the sine moves by less
    // than 0.0025 from one sample to the next.
    const float sineStep = largestStep (input, 0, input.size());
    for (const size_t at : { bypassAt, playAt })
    {
        SCOPED_TRACE (at == bypassAt ? "into bypass" : "out of bypass");
        EXPECT_LT (largestStep (output, at - samplesOf (0.05), at + samplesOf (0.1)), 1.5f * sineStep);
    }

    // Bypassed, it still publishes the level of its input, for its peers to give way to.
    EXPECT_GT (levelPlaying, -40.0f);
    EXPECT_NEAR (levelBypassed, levelPlaying, 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedBypass, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& row)
                          { return std::string (bw::test::formatName (row.param)); });
