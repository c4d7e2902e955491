// The shipped LV2 driven by the generic host (tests/hosted/GenericLv2Host.h) from an audio thread
// with a stream of messages, as a host's generic controls send them: patch:Get for every value and
// for single ones, patch:Set, presets and state restores in between. Answering, telling restored
// values and taking the host's values never allocate, free, lock, wait or make a blocking call
// inside the plug-in's run.
#include "tests/hosted/CallStackText.h"
#include "tests/hosted/GenericLv2Host.h"

#include "plugin/Parameters.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using bw::test::GenericLv2Host;
namespace realtime = bw::test::realtime;
} // namespace

TEST (Lv2GenericHostRealtime, AnswersAndAnnouncementsNeverAllocateLockOrWait)
{
    if (! bw::test::watchesHeap())
        GTEST_SKIP() << "the watch is off under sanitizers";
    GenericLv2Host host (BW_LV2_BUNDLE_DIR);
    ASSERT_TRUE (host.found()) << host.error();
    ASSERT_TRUE (host.instantiate (48000.0, 4096)) << host.error();
    const auto presets = host.presets();
    ASSERT_FALSE (presets.empty());

    const int blockSizes[] = { 16, 64, 256, 1000, 4096 };
    constexpr int kBlocks = 600;
    size_t told = 0;
    realtime::clearRecordedEvents();
    std::thread audio (
        [&]
        {
            realtime::setAudioThread (true);
            for (int b = 0; b < kBlocks; ++b)
            {
                const auto& def = bw::kParameterDefs[b % bw::kNumParameters];
                // The host's work between blocks (forging messages, lilv's preset and state
                // handling) is not watched; the plug-in's run with these messages is.
                switch (b % 5)
                {
                    case 0:
                        host.sendGet();
                        break;
                    case 1:
                        host.sendGet (def.id);
                        break;
                    case 2:
                        host.sendSet (def.id, def.minValue + (def.maxValue - def.minValue) * (float) (b % 7) / 6.0f);
                        host.sendGet();
                        break;
                    case 3:
                        if (b % 40 == 3)
                            host.applyPreset (presets[(size_t) (b / 40) % presets.size()].first);
                        break;
                    default:
                        if (b % 50 == 4)
                            if (LilvState* state = host.saveState())
                            {
                                host.restoreState (state);
                                lilv_state_free (state);
                            }
                        break;
                }
                const auto input = host.audioInput (0);
                const int frames = blockSizes[(size_t) b % std::size (blockSizes)];
                for (int s = 0; s < frames; ++s)
                    input[s] = 0.3f * std::sin (0.05f * (float) (b * 4096 + s));
                told += host.run (frames, true).size();
            }
            realtime::setAudioThread (false);
        });
    audio.join();

    const auto violations = realtime::violationCount();
    EXPECT_EQ (violations, 0u) << bw::test::describeViolations (realtime::recordedEvents(), violations);
    // Every block of the first kind was answered with all thirteen values.
    EXPECT_GE (told, (size_t) (kBlocks / 5 * bw::kNumParameters));
}
