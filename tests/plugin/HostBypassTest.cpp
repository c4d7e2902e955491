// The host's own bypass (processBlockBypassed): the host still compensates the latency the
// processor reports, so a bypassed track must come out delayed by exactly that, like every other
// track, and switching must not click. Meanwhile the track keeps measuring and publishing, so its
// peers give way to it as before.
#include "tests/support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bw::test::setParam;

constexpr double kSampleRate = 48000.0;
constexpr int kBand = 3; // about 78 Hz

// A track playing a sine in kBand, its input and output kept sample by sample (left channel).
struct Track
{
    std::unique_ptr<BandwardenAudioProcessor> processor = std::make_unique<BandwardenAudioProcessor>();
    bw::test::Sine sine;
    std::vector<float> input, output;

    explicit Track (float amplitude) : sine{ bw::bandCentreHz (kBand), amplitude, kSampleRate } {}

    void block (int n, bool bypassed)
    {
        juce::AudioBuffer<float> buffer (2, n);
        sine.fill (buffer);
        input.insert (input.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        juce::MidiBuffer midi;
        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }

    // Output samples from..to-1 that differ from the input delayed by the reported latency.
    int samplesNotDelayedInput (size_t from, size_t to) const
    {
        const auto latency = (size_t) processor->getLatencySamples();
        int wrong = 0;
        for (size_t i = from; i < to; ++i)
            wrong += output[i] != (i >= latency ? input[i - latency] : 0.0f) ? 1 : 0;
        return wrong;
    }

    // The largest step between two neighbouring output samples in from..to-1.
    float largestStep (const std::vector<float>& signal, size_t from, size_t to) const
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            step = std::max (step, std::abs (signal[i] - signal[i - 1]));
        return step;
    }

    double rmsDb (size_t from, size_t to) const
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) output[i] * output[i];
        return 10.0 * std::log10 (sum / (double) (to - from) + 1.0e-30);
    }
};

size_t samplesOf (double seconds)
{
    return (size_t) (seconds * kSampleRate);
}

// A loud track of higher priority in the same band: the track under test carves its full max cut
// while it plays, so its processed output lies far from its dry signal.
void makeCarve (Track& quiet, Track& loud)
{
    for (auto* t : { &quiet, &loud })
        setParam (*t->processor, "mode", 1.0f);
    setParam (*quiet.processor, "priority", 2.0f);
    setParam (*quiet.processor, "maxCut", 12.0f);
    setParam (*loud.processor, "priority", 9.0f);
}
} // namespace

TEST (HostBypass, OutputIsTheInputDelayedByTheReportedLatency)
{
    struct Row
    {
        int level;
        int block;
        bool delta;
    };
    const Row rows[] = { { 0, 100, false }, { 1, 256, false }, { 2, 1500, false }, { 1, 33, true }, { 2, 64, true } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "level " << row.level << ", blocks of " << row.block
                                         << (row.delta ? ", delta listening" : ""));
        Track track (0.3f), loud (0.9f);
        makeCarve (track, loud);
        setParam (*track.processor, "quality", (float) row.level);
        setParam (*track.processor, "deltaListen", row.delta ? 1.0f : 0.0f);
        for (auto* t : { &track, &loud })
            t->processor->prepareToPlay (kSampleRate, row.block);
        ASSERT_EQ (track.processor->getLatencySamples(), bw::latencySamplesForLevel (row.level));

        while (track.output.size() < samplesOf (1.0))
        {
            loud.block (row.block, false);
            track.block (row.block, true);
        }
        EXPECT_EQ (track.samplesNotDelayedInput (0, track.output.size()), 0);
        // What it would have played: the cut, or with delta what the cut removes.
        EXPECT_GT (track.processor->getDisplayFrame().cutDb[kBand], 11.0f);
    }
}

TEST (HostBypass, SwitchingGlidesBetweenProcessedAndDelayedDrySignalWithoutAClick)
{
    constexpr int kBlock = 256;
    Track track (0.3f), loud (0.9f);
    makeCarve (track, loud);
    for (auto* t : { &track, &loud })
        t->processor->prepareToPlay (kSampleRate, kBlock);

    // Played 1.5 s, bypassed 1 s, played 1 s; switched at block boundaries.
    const size_t bypassAt = samplesOf (1.5) / kBlock * kBlock, playAt = bypassAt + samplesOf (1.0) / kBlock * kBlock;
    while (track.output.size() < playAt + samplesOf (1.0))
    {
        const size_t at = track.output.size();
        loud.block (kBlock, false);
        track.block (kBlock, at >= bypassAt && at < playAt);
    }

    // The mix glides over 20 ms; from then on the bypassed output is the delayed input.
    const size_t glide = samplesOf (0.02);
    EXPECT_EQ (track.samplesNotDelayedInput (bypassAt + glide, playAt), 0);
    EXPECT_GT (track.samplesNotDelayedInput (bypassAt - samplesOf (0.1), bypassAt), (int) samplesOf (0.09));
    EXPECT_GT (track.samplesNotDelayedInput (playAt + glide, playAt + samplesOf (0.1)), (int) samplesOf (0.07));

    // Played, the track carves 12 dB; it carves again right after the bypass, whose frames went
    // on measuring it.
    const double dry = track.rmsDb (bypassAt + glide, playAt);
    EXPECT_LT (track.rmsDb (bypassAt - samplesOf (0.5), bypassAt), dry - 10.0);
    EXPECT_LT (track.rmsDb (playAt + glide, playAt + samplesOf (0.1)), dry - 10.0);

    // A hard switch would jump by the difference between the two signals, about 0.2; the sine
    // itself moves by less than 0.005 from one sample to the next.
    const float sineStep = track.largestStep (track.input, 0, track.input.size());
    for (const size_t at : { bypassAt, playAt })
    {
        SCOPED_TRACE (at == bypassAt ? "into bypass" : "out of bypass");
        EXPECT_LT (track.largestStep (track.output, at - samplesOf (0.05), at + samplesOf (0.05)), 1.5f * sineStep);
    }
}

TEST (HostBypass, PeersYieldToABypassedTrackExactlyAsToAPlayingOne)
{
    // Two sessions that differ only in the host bypass of the louder track: the quieter one yields
    // to it in both, bit for bit alike, because the bypassed track measures and publishes as ever.
    constexpr int kBlock = 128;
    std::vector<float> yielding[2];
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "playing");
        Track quiet (0.3f), bypassable (0.9f);
        makeCarve (quiet, bypassable);
        for (auto* t : { &quiet, &bypassable })
            t->processor->prepareToPlay (kSampleRate, kBlock);
        while (quiet.output.size() < samplesOf (1.5))
        {
            bypassable.block (kBlock, bypassed);
            quiet.block (kBlock, false);
        }
        EXPECT_GT (quiet.processor->getDisplayFrame().cutDb[kBand], 11.0f);
        EXPECT_NEAR (quiet.processor->getDisplayFrame().peerDb[kBand],
                     bypassable.processor->getDisplayFrame().ownDb[kBand], 0.5f);
        yielding[bypassed ? 1 : 0] = quiet.output;
    }
    EXPECT_TRUE (yielding[0] == yielding[1]);
}
