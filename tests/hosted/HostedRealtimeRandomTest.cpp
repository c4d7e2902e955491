// Randomised host sessions on the shipped VST3 and LV2, the way a plug-in validator drives them:
// the block length changes from block to block anywhere up to the prepared largest (hosts split
// blocks at loop points and automation events), random parameters are automated at random blocks,
// and meanwhile the host saves and restores the plug-in's state and renames its track on the
// message thread. Inside the process calls nothing allocates, frees, locks, waits or blocks.
//
// Every session has its own seed; BW_WATCH_SEED moves all of them, for longer hunts:
//   for s in $(seq 1 200); do BW_WATCH_SEED=$s build/tests/bandwarden_hosted_tests
//       --gtest_filter='Randomised*' || break; done
#include "tests/hosted/CallStackText.h"
#include "tests/hosted/RealtimeSession.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using bw::test::Automation;
using bw::test::Format;
namespace realtime = bw::test::realtime;

// One row of the suite. Both fields feed the seed, so two rows that differ in either one play
// different sessions.
struct Session
{
    Format format;
    int index;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Session; without it a failing row is printed as raw bytes.
void PrintTo (const Session& s, std::ostream* out)
{
    *out << bw::test::formatName (s.format) << " #" << s.index;
}

// Base 7, index 2 and LV2 give 7 * 1000 + 2 * 2 + 1 = 7005; the same row as VST3 gives 7004. Seeds
// of neighbouring bases stay apart as long as the index is below 500. An unset or non-numeric
// variable counts as 0.
int seedOf (const Session& s)
{
    const char* base = std::getenv ("BW_WATCH_SEED");
    return (base != nullptr ? std::atoi (base) : 0) * 1000 + s.index * 2 + (s.format == Format::lv2 ? 1 : 0);
}

// Takes the array by reference so that its length is deduced; a pointer or an empty array does not
// compile. nextInt (n) yields 0 to n - 1, so the index stays in range.
template <typename T, size_t n> T pick (juce::Random& random, const T (&from)[n])
{
    return from[(size_t) random.nextInt ((int) n)];
}

class RandomisedSession : public testing::TestWithParam<Session>
{
};
} // namespace

TEST_P (RandomisedSession, NoAllocationLockOrBlockingCallInsideProcess)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    const auto seed = seedOf (GetParam());
    // Every failure below carries the seed, which is what it takes to replay the session's random
    // choices.
    SCOPED_TRACE ("seed " + std::to_string (seed));
    juce::Random random (seed);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int largestBlocks[] = { 32, 64, 100, 256, 441, 512, 1000, 1024, 2048, 4096, 8192 };
    // Rate and block limit come from the same generator as the audio loop, so an extra draw here
    // changes everything a given seed plays afterwards.
    const double rate = pick (random, rates);
    const int largest = pick (random, largestBlocks);
    SCOPED_TRACE (std::to_string ((int) rate) + " Hz, blocks up to " + std::to_string (largest));

    juce::String error;
    auto watched = bw::test::loadWatched (GetParam().format, rate, largest, error);
    auto peer = bw::test::loadWatched (GetParam().format, rate, largest, error);
    ASSERT_TRUE (watched != nullptr && peer != nullptr) << error;
    Automation automation (*watched);
    ASSERT_TRUE (automation.complete());
    // Bypass is not in this list; the audio loop switches it separately.
    const std::vector<juce::AudioProcessorParameter*> automatable{
        automation.mode,    automation.role,    automation.priority, automation.amount,  automation.maxCut,
        automation.attack,  automation.release, automation.rangeLo,  automation.rangeHi, automation.mix,
        automation.quality, automation.mirror,  automation.delta
    };
    bw::test::BusFiller others;

    // Sized once for the largest block, because the loop only lays shorter views over this memory.
    juce::AudioBuffer<float> watchedBuffer (2, largest), peerBuffer (2, largest);
    bool finite = true;
    int blocks = 0;
    realtime::clearRecordedEvents();
    const auto armedBefore = bw::test::armedProcessCalls();

    // The host's message thread: state saved and restored, track renamed, at random moments.
    juce::Random messageRandom (seed + 1);
    juce::MemoryBlock savedState;
    const char* names[] = { "Kick", "Bass", "Lead Vox", "Pad", "Master", "Drums" };
    // Has its own generator because juce::Random is not thread-safe and the audio lambda is
    // drawing from the other one meanwhile.
    auto hostActions = [&]
    {
        // Three of the twelve values act, so on average three calls in four leave the plug-in
        // alone.
        switch (messageRandom.nextInt (12))
        {
            case 0:
                watched->getStateInformation (savedState);
                break;
            case 1:
                // Nothing to restore until case 0 has run once.
                if (savedState.getSize() > 0)
                    watched->setStateInformation (savedState.getData(), (int) savedState.getSize());
                break;
            case 2:
            {
                juce::AudioProcessor::TrackProperties track;
                track.name = pick (messageRandom, names);
                watched->updateTrackProperties (track);
                break;
            }
            default:
                break;
        }
    };

    const int totalSamples = (int) rate; // one second of audio
    bw::test::runOnAudioThread (
        [&]
        {
            juce::MidiBuffer midi;
            double phase = 0.0;
            const double step = 2.0 * juce::MathConstants<double>::pi * 90.0 / rate;
            for (int done = 0; done < totalSamples; ++blocks)
            {
                const int roll = random.nextInt (8);
                // One block in eight is a single sample, two in eight are the full length, the
                // rest are uniform from 1 to the largest. The length is never 0, so the loop
                // always advances; the last block is not trimmed and may run past the second.
                const int n = roll == 0 ? 1 : roll < 3 ? largest : 1 + random.nextInt (largest);
                done += n;
                others.publish (random);
                if (auto* bypass = watched->getBypassParameter(); bypass != nullptr && random.nextInt (5) == 0)
                    bypass->setValue (random.nextBool() ? 1.0f : 0.0f);
                if (random.nextInt (3) == 0)
                    for (int k = 1 + random.nextInt (3); k > 0; --k)
                        Automation::set (automatable[(size_t) random.nextInt ((int) automatable.size())],
                                         random.nextFloat());

                // These refer to the channels of the big buffers without copying, so the plug-in
                // sees a block of exactly n samples.
                juce::AudioBuffer<float> w (watchedBuffer.getArrayOfWritePointers(), 2, n);
                juce::AudioBuffer<float> p (peerBuffer.getArrayOfWritePointers(), 2, n);
                // The phase carries over from block to block, which keeps the sine continuous
                // however the second is split.
                for (int s = 0; s < n; ++s, phase += step)
                {
                    const auto v = (float) std::sin (phase);
                    p.setSample (0, s, 0.7f * v);
                    p.setSample (1, s, 0.7f * v);
                    // Quieter than the peer at the same 90 Hz, with a little noise on the left
                    // only, so the two channels differ.
                    w.setSample (0, s, 0.4f * v + 0.05f * (random.nextFloat() - 0.5f));
                    w.setSample (1, s, 0.3f * v);
                }
                peer->processBlock (p, midi);
                watched->processBlock (w, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < n; ++s)
                        finite = finite && std::isfinite (w.getSample (ch, s));
            }
        },
        hostActions);

    // Two process calls per block, peer and watched: 100 blocks must add 200. Otherwise zero
    // violations could just mean that nobody was watching.
    EXPECT_EQ (bw::test::armedProcessCalls() - armedBefore, (size_t) blocks * 2)
        << "the watch was not armed in every process call";
    const auto violations = realtime::violationCount();
    EXPECT_EQ (violations, 0u) << bw::test::describeViolations (realtime::recordedEvents(), violations);
    EXPECT_TRUE (finite) << "non-finite audio";
    watched->releaseResources();
    peer->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Randomised, RandomisedSession,
                          testing::Values (Session{ Format::vst3, 0 }, Session{ Format::vst3, 1 },
                                           Session{ Format::vst3, 2 }, Session{ Format::lv2, 0 },
                                           Session{ Format::lv2, 1 }, Session{ Format::lv2, 2 }),
                          [] (const testing::TestParamInfo<Session>& s) {
                              // Test names may hold only letters, digits and underscores, so this
                              // cannot reuse the "#" form of PrintTo; format and index together
                              // keep them unique, as in VST3_0.
                              return std::string (bw::test::formatName (s.param.format)) + "_" +
                                     std::to_string (s.param.index);
                          });
