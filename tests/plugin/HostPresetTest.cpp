// A factory preset chosen in the host's own preset menu reaches the processor as a state block
// naming it (presets/HostPresets.h). It must set exactly what the editor's preset box sets, and it
// ends the wait for the automatic preset of the track name.
#include "tests/plugin/HousekeepingTestSupport.h"
#include "tests/plugin/StateTestSupport.h"

#include "presets/FactoryPresets.h"
#include "presets/HostPresets.h"

using namespace bw::test;

namespace
{
void restoreHostPreset (BandwardenAudioProcessor& processor, int index)
{
    restore (processor, bw::hostpresets::stateFor (index));
}
} // namespace

// Every factory preset, applied by the host over settings far from all presets, gives the values
// of the preset box (the same ten parameters; quality, mirror and delta listening kept), leaves
// the A/B slots and the window size alone, and a state saved afterwards brings them back.
TEST (HostPreset, SetsExactlyWhatThePresetBoxSetsAndASavedStateKeepsIt)
{
    for (int index = 0; index < bw::kNumFactoryPresets; ++index)
    {
        SCOPED_TRACE (bw::kFactoryPresets[index].name);
        BandwardenAudioProcessor host, box;
        for (auto* processor : { &host, &box })
        {
            setNonDefaults (*processor);
            processor->copyToOtherAbSlot();
            processor->setEditorSize (900, 500);
        }
        const auto slotB = host.getAbSnapshot (1);

        restoreHostPreset (host, index);
        bw::applyPreset (box.apvts, index);

        EXPECT_EQ (realValues (host), realValues (box));
        EXPECT_TRUE (host.getAbSnapshot (1).isEquivalentTo (slotB));
        EXPECT_FALSE (host.isAbSlotFilled (0));
        EXPECT_EQ (host.getEditorWidth(), 900);
        EXPECT_EQ (host.getEditorHeight(), 500);

        BandwardenAudioProcessor reopened;
        restore (reopened, savedState (host));
        EXPECT_EQ (realValues (reopened), realValues (box));
    }
}

// The host's choice comes within the 600 ms the track name settles: the automatic preset of the
// name never replaces it, and nothing is logged as automatic.
TEST (HostPreset, TheAutomaticPresetOfTheTrackNameNeverReplacesIt)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    LogWatch log;
    reportName (processor, "Kick");
    tickUntil (processor, 100);

    const int pad = 13;
    ASSERT_STREQ (bw::kFactoryPresets[pad].name, "Pad");
    restoreHostPreset (processor, pad);
    tickUntil (processor, 3000);

    BandwardenAudioProcessor box;
    bw::applyPreset (box.apvts, pad);
    EXPECT_EQ (realValues (processor), realValues (box));
    EXPECT_TRUE (log.messagesStartingWith ("AUTOPRESET").isEmpty());
    const auto state = processor.getTrackNameState();
    EXPECT_TRUE (state.autoPresetDecided);
    EXPECT_FALSE (state.hostStateLoaded) << "a preset is no restored state";
}

// Blocks that name no factory preset change nothing and leave the automatic preset waiting.
TEST (HostPreset, BlocksNamingNoFactoryPresetChangeNothing)
{
    const char* const texts[] = {
        "<BW_PRESET name=\"Bassline\"/>", // no such preset
        "<BW_PRESET name=\"bass\"/>",     // names are compared exactly
        "<BW_PRESET/>",                   // no name
        "<bw_preset name=\"Bass\"/>",     // nor is the root's case ignored
        "<BW_PRESETS name=\"Bass\"/>",    // another root
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        BandwardenAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = realValues (processor);
        restore (processor, wrapperBlock (text));
        EXPECT_EQ (realValues (processor), before);
        EXPECT_FALSE (processor.getTrackNameState().autoPresetDecided);
    }
}
