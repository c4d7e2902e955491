// Two instances in one process duck each other through the bus, as tracks in a host do.
#include "tests/support/ProcessorDriver.h"

#include <gtest/gtest.h>

namespace
{
using bw::test::setParam;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBand = 3; // ~78 Hz, where a kick and a bass collide

// Both sums hold squared block levels in spite of their names, and they cover only the blocks that
// were measured.
struct Track
{
    BandwardenAudioProcessor processor;
    bw::test::Sine sine;
    juce::AudioBuffer<float> buffer{ 2, kBlock };
    double inputRms = 0.0, outputRms = 0.0;

    explicit Track (float amplitude) : sine{ bw::bandCentreHz (kBand), amplitude, kSampleRate } {}

    void block (bool measure)
    {
        // The input level has to be taken before processBlock, which overwrites the same buffer
        // with the output.
        sine.fill (buffer);
        const double in = bw::test::rms (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        if (measure)
        {
            inputRms += in * in;
            outputRms += bw::test::rms (buffer) * bw::test::rms (buffer);
        }
    }

    // The sums are already squares, hence the factor 10 and not 20: half the amplitude gives a
    // ratio of 0.25, about -6 dB. A silent track would divide 0 by 0, so ask only tracks that
    // play.
    double gainDb() const { return 10.0 * std::log10 (outputRms / inputRms); }
};

// Gives each track one block in turn, so the instances advance in step. Two seconds make 187
// blocks, of which 93 to 186 are measured. Only the sums start afresh, so a second call carries on
// with the processors as the first one left them.
void runTogether (std::initializer_list<Track*> tracks, double seconds)
{
    const int blocks = (int) (seconds * kSampleRate / kBlock);
    for (auto* t : tracks)
        t->inputRms = t->outputRms = 0.0;
    for (int b = 0; b < blocks; ++b)
        for (auto* t : tracks)
            t->block (b >= blocks / 2); // measure the settled second half
}
} // namespace

TEST (Ducking, BassYieldsToHigherPriorityKickByTheMaxCut)
{
    // Equal amplitudes, so nothing but the priorities set below can decide who yields.
    Track kick (0.5f), bass (0.5f);
    for (auto* t : { &kick, &bass })
    {
        setParam (t->processor, "mode", 1.0f); // priority
        setParam (t->processor, "maxCut", 6.0f);
        t->processor.prepareToPlay (kSampleRate, kBlock);
    }
    setParam (kick.processor, "priority", 10.0f);
    setParam (bass.processor, "priority", 7.0f);

    runTogether ({ &kick, &bass }, 2.0);

    EXPECT_NEAR (bass.gainDb(), -6.0, 0.75);
    EXPECT_NEAR (kick.gainDb(), 0.0, 0.25);
    EXPECT_NEAR (bass.processor.getDisplayFrame().cutDb[kBand], 6.0f, 0.05f);
    EXPECT_NEAR (kick.processor.getDisplayFrame().cutDb[kBand], 0.0f, 0.05f);
    EXPECT_GT (bass.processor.getDisplayFrame().peerDb[kBand], -20.0f);

    // A master with its mix at 0 switches carving off on every track.
    Track master (0.0f);
    setParam (master.processor, "role", 1.0f);
    setParam (master.processor, "mix", 0.0f);
    master.processor.prepareToPlay (kSampleRate, kBlock);

    // Kick and bass go on from their ducked state, so the cut has to be released within the first
    // 1.5 s, which are not measured.
    runTogether ({ &kick, &bass, &master }, 3.0);

    EXPECT_NEAR (bass.gainDb(), 0.0, 0.25);
    EXPECT_NEAR (kick.gainDb(), 0.0, 0.25);
}

TEST (Ducking, AutomaticModeCutsOnlyTheClearlyQuieterTrack)
{
    // Mode, priority and max cut stay at their defaults, so the level difference alone picks the
    // track that is cut.
    Track loud (0.5f), quiet (0.1f); // 14 dB apart
    for (auto* t : { &loud, &quiet })
        t->processor.prepareToPlay (kSampleRate, kBlock);

    runTogether ({ &loud, &quiet }, 2.0);

    EXPECT_NEAR (quiet.gainDb(), -6.0, 0.75);
    EXPECT_NEAR (loud.gainDb(), 0.0, 0.25);
}
