/*
 * Drives the processor's housekeeping by hand on a simulated clock and checks what it does with
 * time: choosing a preset once the track name has settled, telling the host the latency that goes
 * with the quality, and writing a status line every ten seconds. A test usually puts the processor
 * on the simulated clock, reports names or sets parameters, ticks forward, and then compares
 * parameters and log lines. The clock has to be right before a name is reported, because the
 * settling time counts from that moment. Peers in the status line are bus slots that the test
 * claims and publishes itself.
 */
#include "tests/plugin/HousekeepingTestSupport.h"
#include "tests/plugin/StateTestSupport.h"

#include "bus/SharedBus.h"
#include "presets/FactoryPresets.h"

#include <limits>

using namespace bw::test;

namespace
{
bool decided (BandwardenAudioProcessor& processor)
{
    return processor.getTrackNameState().autoPresetDecided;
}

juce::String trackName (BandwardenAudioProcessor& processor)
{
    return processor.getTrackNameState().name;
}

// One block of silence at the given quality level, which the status line then reports.
void runAudioAt (BandwardenAudioProcessor& processor, int level)
{
    setParam (processor, "quality", (float) level);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // In a helper a failed ASSERT leaves only the helper; the calling test carries on.
    ASSERT_EQ (processor.getDisplayLevel(), level);
}

// Compares the live parameters with a row of the factory table. The values must be listed in the
// order of kPresetParamIds, since the two are matched by index alone.
void expectPresetValues (BandwardenAudioProcessor& processor, int index)
{
    const auto& row = bw::kFactoryPresets[index];
    const float values[10] = { row.mode,   row.role,    row.priority, row.amount,  row.maxCut,
                               row.attack, row.release, row.rangeLo,  row.rangeHi, row.mix };
    // The tolerance is relative: 100 may be off by 0.001, while 0 has to match exactly. A negative
    // preset value could not pass, because its tolerance would be negative too.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (real (processor, bw::kPresetParamIds[i]), values[i], values[i] * 1.0e-5f)
            << bw::kPresetParamIds[i];
}
} // namespace

TEST (Housekeeping, AutomaticPresetFollowsTheNameThatSettledFor600Ms)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    LogWatch log;

    reportName (processor, "Audio 1");
    tickUntil (processor, 350);
    // The clock moves before the name is reported, so the name is stamped 400 and its wait ends at
    // 1000. Counted from the first name, it would have ended at 600.
    ManualClock::nowMs = 400;
    reportName (processor, "Kick");
    processor.runHousekeeping (400);
    tickUntil (processor, 950);
    // 999 is 599 ms after the second name, the last millisecond at which nothing may be decided
    // yet.
    processor.runHousekeeping (999);
    EXPECT_FALSE (decided (processor)) << "the second name restarts the wait";
    EXPECT_TRUE (log.messagesStartingWith ("AUTOPRESET").isEmpty());

    ManualClock::nowMs = 1000;
    processor.runHousekeeping (1000);
    EXPECT_TRUE (decided (processor));
    EXPECT_EQ (log.messagesStartingWith ("AUTOPRESET"), juce::StringArray ("AUTOPRESET 'Kick' -> Kick"));
    expectPresetValues (processor, 0);

    // Decided once: later names never choose again.
    reportName (processor, "Lead Vox");
    tickUntil (processor, 3000);
    EXPECT_EQ (log.messagesStartingWith ("AUTOPRESET").size(), 1);
    expectPresetValues (processor, 0);
}

// Starts at 5000 to show that the wait runs from the name's own time and not from zero: 5600 is
// exactly 600 ms later.
TEST (Housekeeping, MasterTrackNameMakesTheInstanceTheMaster)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 5000);
    LogWatch log;
    reportName (processor, "Master");
    tickUntil (processor, 5600);
    EXPECT_EQ (log.messagesStartingWith ("AUTOPRESET"),
               juce::StringArray (juce::String::fromUTF8 ("AUTOPRESET 'Master' -> Master-Zentrale")));
    EXPECT_FLOAT_EQ (real (processor, "role"), 1.0f);
    EXPECT_FLOAT_EQ (real (processor, "mode"), 0.0f);
    expectPresetValues (processor, bw::kMasterPresetIndex);
}

TEST (Housekeeping, AutomaticPresetOverridesEarlierUserChangesButNotQualityMirrorOrDelta)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    reportName (processor, "Bass Guitar");
    // These changes fall inside the 600 ms wait, after the name but before the decision, so the
    // preset overwrites them. Quality, mirror and delta keep their values because they are not
    // among the ten preset parameters.
    setNonDefaults (processor);
    tickUntil (processor, 600);
    expectPresetValues (processor, 3);
    EXPECT_FLOAT_EQ (real (processor, "quality"), 2.0f);
    EXPECT_FLOAT_EQ (real (processor, "mirror"), 35.0f);
    EXPECT_FLOAT_EQ (real (processor, "deltaListen"), 1.0f);
}

TEST (Housekeeping, RestoredInstanceLogsTheNameButNeverChoosesAPreset)
{
    BandwardenAudioProcessor source;
    setNonDefaults (source);
    const auto block = savedState (source);

    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    // The state arrives before any name does. That alone has to rule out an automatic preset,
    // although "Kick" then stands for far longer than 600 ms.
    restore (processor, block);
    LogWatch log;
    reportName (processor, "Kick");
    tickUntil (processor, 5000);

    EXPECT_EQ (log.messagesStartingWith ("NAME"), juce::StringArray ("NAME 'Kick'"));
    EXPECT_TRUE (log.messagesStartingWith ("AUTOPRESET").isEmpty());
    EXPECT_EQ (realValues (processor), realValues (source));
}

TEST (Housekeeping, StateRestoredAfterTheAutomaticPresetWins)
{
    BandwardenAudioProcessor source;
    setNonDefaults (source);
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    reportName (processor, "Snare");
    tickUntil (processor, 700);
    // Makes sure the preset really was applied before the restore; otherwise the final comparison
    // would hold without testing the order.
    expectPresetValues (processor, 4);
    restore (processor, savedState (source));
    tickUntil (processor, 2000);
    EXPECT_EQ (realValues (processor), realValues (source));
}

// Each of these names is empty once the part up to the last slash is dropped and the rest trimmed.
// No wait may start from them, so even 3000 ms, five times the settling time, decide nothing.
TEST (Housekeeping, EmptyNamesNeverChooseAPreset)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    LogWatch log;
    for (const char* name : { "", "   ", "Drums/", "Group/  " })
        reportName (processor, name);
    tickUntil (processor, 3000);
    EXPECT_FALSE (decided (processor));
    EXPECT_TRUE (log.messagesStartingWith ("AUTOPRESET").isEmpty());
    EXPECT_TRUE (trackName (processor).isEmpty());
}

TEST (Housekeeping, TrackNameKeepsThePartAfterTheLastSlashTrimmed)
{
    BandwardenAudioProcessor processor;
    // The fallback to "Track n" further down needs a slot; an instance without one keeps its
    // previous name instead.
    ASSERT_GE (processor.getOwnSlot(), 0);
    useSimulatedClock (processor, 0);
    LogWatch log;
    const auto slotName = "Track " + juce::String (processor.getOwnSlot());
    EXPECT_EQ (processor.getOwnName(), slotName);

    reportName (processor, "Drums/  Kick In  ");
    EXPECT_EQ (processor.getOwnName(), "Kick In");
    EXPECT_EQ (trackName (processor), "Kick In");
    EXPECT_EQ (processor.getTrackNameState().changedMs, 0u);

    // Nothing after the slash: the slot name comes back, the track name and its time stay.
    ManualClock::nowMs = 300;
    reportName (processor, "Bus/");
    EXPECT_EQ (processor.getOwnName(), slotName);
    EXPECT_EQ (trackName (processor), "Kick In");
    EXPECT_EQ (processor.getTrackNameState().changedMs, 0u);
    EXPECT_EQ (log.messagesStartingWith ("NAME"),
               juce::StringArray (juce::String ("NAME 'Kick In'"), "NAME '" + slotName + "'"));

    // The empty name at 300 did not restart the wait, so the preset is due at 600, counted from
    // "Kick In" at 0, and not at 900.
    tickUntil (processor, 600);
    EXPECT_EQ (log.messagesStartingWith ("AUTOPRESET"), juce::StringArray ("AUTOPRESET 'Kick In' -> Kick"));
}

// The published name holds at most 63 bytes of UTF-8 and never ends inside a character, so it may
// come out shorter: 31 two-byte characters fill 62 bytes and the next one no longer fits. Only the
// published copy is cut; the track name stays whole.
TEST (Housekeeping, LongTrackNameIsCutAtACharacterBoundary)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    juce::String umlauts, oddStart = "a";
    for (int i = 0; i < 40; ++i)
        umlauts += juce::String::fromUTF8 ("\xc3\x84"); // Ä, two bytes each
    oddStart += umlauts;

    struct Case
    {
        juce::String name;
        int keptBytes;
    };
    const Case cases[] = {
        { umlauts, 62 },  // a 32nd Ä would need bytes 63 and 64
        { oddStart, 63 }, // 1 + 31 * 2
        { juce::String::repeatedString ("x", 70), 63 },
        { juce::String::repeatedString ("x", 62) + juce::String::fromUTF8 ("\xe2\x82\xac"), 62 }, // € needs three
    };
    for (const auto& c : cases)
    {
        reportName (processor, c.name);
        const auto published = processor.getOwnName();
        EXPECT_EQ ((int) published.getNumBytesAsUTF8(), c.keptBytes) << c.name;
        // The result must be a plain prefix of the reported name, and the check below it catches a
        // cut in the middle of a character, which would leave invalid UTF-8.
        EXPECT_TRUE (c.name.startsWith (published)) << c.name;
        EXPECT_TRUE (
            juce::CharPointer_UTF8::isValidString (published.toRawUTF8(), (int) published.getNumBytesAsUTF8()));
        EXPECT_EQ (trackName (processor), c.name) << "the preset rules see the whole name";
    }
}

TEST (Housekeeping, LatencyFollowsQualityWithOneLogLinePerChange)
{
    BandwardenAudioProcessor processor;
    useSimulatedClock (processor, 0);
    // Before any preparation or tick the processor already reports 2048, the Standard latency, so
    // the first step below is a real change.
    EXPECT_EQ (processor.getLatencySamples(), 2048);
    LogWatch log;

    struct Step
    {
        float quality;
        int latency;
        const char* line;
    };
    const Step steps[] = {
        { 2, 4096, "QUALITY HQ latency=4096" },
        { 1, 2048, "QUALITY Standard latency=2048" },
        { 0, 1024, "QUALITY Eco latency=1024" },
        { 2, 4096, "QUALITY HQ latency=4096" },
    };
    // Grows by one line per step and is compared with the whole log so far, so a repeated line
    // from the second or third tick would fail the step.
    juce::StringArray expected;
    for (const auto& step : steps)
    {
        setParam (processor, "quality", step.quality);
        tickUntil (processor, ManualClock::nowMs + 150); // three ticks, one change
        EXPECT_EQ (processor.getLatencySamples(), step.latency);
        expected.add (step.line);
        EXPECT_EQ (log.messagesStartingWith ("QUALITY"), expected);
    }
}

// Whatever the raw "quality" value holds, even one no host can set through the parameter, the
// latency the host is told at preparation and after housekeeping is the delay of the level the
// audio callback runs.
TEST (Housekeeping, LatencyIsTheDelayOfTheLevelTheEngineRunsForEveryQualityValue)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float rawValues[] = { 0.0f, 1.0f, 2.0f, 0.5f, 1.5f, -7.0f, 9.0f, kNaN, kInf };
    for (const float raw : rawValues)
    {
        SCOPED_TRACE (raw);
        BandwardenAudioProcessor processor;
        useSimulatedClock (processor, 0);
        // Writes straight into the parameter's atomic and so bypasses its range and steps. This is
        // how 0.5, -7 or NaN get in at all.
        processor.apvts.getRawParameterValue ("quality")->store (raw);
        processor.prepareToPlay (48000.0, 256);
        const int told = processor.getLatencySamples();

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Taken from the engine after a block has run, so the expected latency is that of the
        // level really in use and not a second conversion of the raw value made by the test.
        const auto& stage = processor.engine.gains[processor.engine.currentLevel];
        EXPECT_EQ (told, stage.fftSize);

        // Housekeeping converts the quality too. If it rounded or clamped differently from the
        // engine, the latency would change here although the audio had not.
        tickUntil (processor, ManualClock::nowMs + 150);
        EXPECT_EQ (processor.getLatencySamples(), stage.fftSize);
    }
}

TEST (Housekeeping, StatusLineListsFreshPeersEveryTenSeconds)
{
    BandwardenAudioProcessor processor;
    ASSERT_GE (processor.getOwnSlot(), 0);
    const juce::uint32 start = 100000;
    useSimulatedClock (processor, start);
    LogWatch log;

    PeerSlots peers;
    const char* const names[] = { "a", "b", "c", "d", "e", "f", "g" };
    for (const char* name : names)
        peers.publish (peers.claim (start), name, start);
    // Published with a heartbeat at start and never refreshed, so it is 10 s old when the line is
    // written.
    const int stale = peers.claim (start); // heard from more than 1000 ms before the scan
    const int unpublished = peers.claim (start);
    ASSERT_GE (unpublished, 0);
    peers.publish (stale, "old", start);

    tickUntil (processor, start + 9950);
    // Refreshes the seven named peers to an age of 50 ms at the scan. Without this their
    // heartbeats would date from start and they would be left out as well.
    for (int i = 0; i < 7; ++i)
        peers.publish (peers.slots()[(size_t) i], names[i], start + 9950);
    peers.publish (unpublished, "late", start + 8000);
    EXPECT_TRUE (log.messagesStartingWith ("TICK").isEmpty());

    tickUntil (processor, start + 10000);
    // "late" is older than 1000 ms at the scan as well; only a..g count.
    EXPECT_EQ (log.messagesStartingWith ("TICK"),
               juce::StringArray (tickLine (processor.getOwnSlot(), "T", 7, "a,b,c,d,e,+2", "Standard")));

    // Ten seconds later nobody is fresh; the line reports the role and the level the audio ran.
    setParam (processor, "role", 1);
    // Setting the quality is not enough for "HQ": a block has to run at that level first. By the
    // next line the peers' heartbeats are 10050 ms old, so the count drops to 0.
    runAudioAt (processor, 2);
    tickUntil (processor, start + 20000);
    const auto ticks = log.messagesStartingWith ("TICK");
    ASSERT_EQ (ticks.size(), 2);
    EXPECT_EQ (ticks[1], tickLine (processor.getOwnSlot(), "M", 0, "", "HQ"));
}

TEST (Housekeeping, StatusLineNamesAtMostFivePeers)
{
    struct Case
    {
        int peers;
        const char* list;
    };
    // The cases sit around the limit: five peers are all named without a suffix, and the sixth
    // turns into "+1".
    const Case cases[] = { { 0, "" }, { 1, "p0" }, { 5, "p0,p1,p2,p3,p4" }, { 6, "p0,p1,p2,p3,p4,+1" } };
    for (const auto& c : cases)
    {
        BandwardenAudioProcessor processor;
        const juce::uint32 start = 40000;
        useSimulatedClock (processor, start);
        LogWatch log;
        PeerSlots peers;
        // Heartbeats carry the time of the coming scan, so each peer has age 0 there.
        for (int i = 0; i < c.peers; ++i)
            peers.publish (peers.claim (start), ("p" + std::to_string (i)).c_str(), start + 10000);
        runAudioAt (processor, 0);
        // Jumps the whole ten seconds in a single pass, so the line depends on elapsed time and
        // not on the number of ticks.
        ManualClock::nowMs = start + 10000;
        processor.runHousekeeping (start + 10000);
        EXPECT_EQ (log.messagesStartingWith ("TICK"),
                   juce::StringArray (tickLine (processor.getOwnSlot(), "T", c.peers, c.list, "Eco")));
    }
}

TEST (Housekeeping, InstanceWithoutSlotStillCountsEveryFreshSlot)
{
    PeerSlots peers;
    // The processor is constructed before it gets the simulated clock, so the peers need
    // heartbeats that are fresh in real time. Slots whose heartbeat is more than 10 s old can be
    // taken over, and the instance would then not be left without one.
    const auto realNow = juce::Time::getMillisecondCounter();
    peers.fill (realNow);
    ASSERT_EQ (peers.slots().size(), (size_t) bw::kBusSlots);

    BandwardenAudioProcessor processor;
    ASSERT_EQ (processor.getOwnSlot(), -1);
    EXPECT_EQ (processor.getOwnName(), "Track -1");
    useSimulatedClock (processor, realNow);

    // Without a slot an empty name leaves the published name alone.
    reportName (processor, "Pad");
    reportName (processor, "Layer/");
    EXPECT_EQ (processor.getOwnName(), "Pad");

    // Refreshes all 64 slots to the time of the scan. With an own slot of -1 none of them is the
    // instance's own, so the line counts 64: five by name and 59 in the suffix.
    for (size_t i = 0; i < peers.slots().size(); ++i)
        peers.publish (peers.slots()[i], ("p" + std::to_string (i)).c_str(), realNow + 10000);
    LogWatch log;
    ManualClock::nowMs = realNow + 10000;
    processor.runHousekeeping (realNow + 10000);
    EXPECT_EQ (log.messagesStartingWith ("TICK"),
               juce::StringArray (tickLine (-1, "T", 64, "p0,p1,p2,p3,p4,+59", "Standard")));
}
