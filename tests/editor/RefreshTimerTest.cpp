/*
 * Drives the plugin editor through its refresh tick and checks what its labels, badges, matrix,
 * spectrum and bus list then hold. A test changes parameters, bus slots, the manual clock or
 * audio, calls tick(), and reads the result from the editor's components, which stay as they were
 * until that tick. Simulated peers, the processor under test and the editor meet on one shared
 * bus, so slot numbers and heartbeat ages decide who is listed and counted. Since the clock moves
 * only when a test moves it, ages are exact to the millisecond.
 */
#include "editor/ControlDefs.h"
#include "editor/EditorFeed.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unistd.h>

using namespace bw::ui;
using bw::test::BusPeer;
using bw::test::EditorTest;
using bw::test::ManualClock;
using bw::test::setParam;

namespace
{
// Components keep their opacity in 8 bits.
constexpr float kAlphaStep = 1.0f / 255.0f;

bw::SharedBus& bus()
{
    return bw::SharedBus::get();
}

juce::String trackName (const MatrixTrack& t)
{
    return juce::String::fromUTF8 (t.name);
}

// Returns null when the slot is not listed, which the tests use as the sign of a dead peer.
// Entries from rowCount on are not looked at. The pointer leads into the view's own rows, and a
// tick rewrites those, so look the row up again after each tick.
const InstanceRow* rowForSlot (const BusHealthView& view, int slot)
{
    for (int i = 0; i < view.rowCount; ++i)
        if (view.rows[i].slot == slot)
            return &view.rows[i];
    return nullptr;
}

// Counts the repaints a component asks for, where a window would draw them.
struct RepaintCounter : juce::CachedComponentImage
{
    // The count lives in the caller's int, so a test can still read and reset it after the
    // component has taken over this object.
    explicit RepaintCounter (int& counter) : repaints (counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        // False tells JUCE that the request is dealt with here, so it is not passed on to the
        // parent or a window.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return false;
    }
    void releaseResources() override {}

    int& repaints;
};

juce::String expectedStatus (int slot, int peers, const char* quality)
{
    // The PID is that of the test process itself, because the processor under test runs inside it.
    return utf8 ("Bus: shm · Slot ") + juce::String (slot) + utf8 (" · ") + juce::String (peers) +
           utf8 (" Peers · PID ") + juce::String ((int) getpid()) + utf8 (" · ") + quality;
}
} // namespace

TEST_F (EditorTest, SwitchingToMasterAndBackChangesTheWholeAppearanceWithinOneTick)
{
    auto& e = open();
    // Delta listening goes on before the role changes, so that the hidden badge in the Master part
    // can only come from the role.
    setParam (*processor, "deltaListen", 1.0f);
    tick();
    ASSERT_TRUE (e.deltaBadge.isVisible());

    setParam (*processor, "role", 1.0f);
    tick();

    EXPECT_FALSE (e.spectrumView.isVisible());
    EXPECT_TRUE (e.matrixView.isVisible());
    EXPECT_EQ (e.controls[kAmountControl].label.getText(), "GLOBAL AMT");
    EXPECT_EQ (e.controls[kAmountControl].slider.getTooltip(),
               utf8 ("Globale Stärke: skaliert das Ducking aller Spuren (Master). Doppelklick: Standardwert."));
    for (int i = 0; i < kNumControls; ++i)
    {
        const bool global = i == 1 || i == 7; // AMOUNT and MIX act on every track
        // An opacity of 0.42 is stored as 107 of 255, about 0.4196, so an exact comparison would
        // fail; one step of tolerance absorbs this.
        EXPECT_NEAR (e.controls[(size_t) i].slider.getAlpha(), global ? 1.0f : 0.42f, kAlphaStep)
            << kControlDefs[i].paramId;
        EXPECT_NEAR (e.controls[(size_t) i].label.getAlpha(), global ? 1.0f : 0.42f, kAlphaStep)
            << kControlDefs[i].paramId;
        // Dimming is only a look: the controls must keep accepting input in the Master role.
        EXPECT_TRUE (e.controls[(size_t) i].slider.isEnabled());
    }
    EXPECT_NEAR (e.deltaButton.getAlpha(), 0.42f, kAlphaStep);
    EXPECT_TRUE (e.deltaButton.isEnabled());
    EXPECT_EQ (e.modeBadge.getText(), "MASTER");
    EXPECT_EQ (e.modeBadge.findColour (juce::Label::textColourId), col::accent);
    EXPECT_FALSE (e.deltaBadge.isVisible()); // even with delta listening still on

    setParam (*processor, "role", 0.0f);
    tick();

    EXPECT_TRUE (e.spectrumView.isVisible());
    EXPECT_FALSE (e.matrixView.isVisible());
    EXPECT_EQ (e.controls[kAmountControl].label.getText(), "AMOUNT");
    EXPECT_EQ (e.controls[kAmountControl].slider.getTooltip(),
               utf8 ("Stärke des Duckings: 100 % = nominal, bis 200 %. Doppelklick: Standardwert."));
    for (auto& c : e.controls)
    {
        // Full opacity is exactly 255 of 255, so no tolerance for the 8-bit step is needed here.
        EXPECT_FLOAT_EQ (c.slider.getAlpha(), 1.0f);
        EXPECT_FLOAT_EQ (c.label.getAlpha(), 1.0f);
    }
    EXPECT_FLOAT_EQ (e.deltaButton.getAlpha(), 1.0f);
    EXPECT_EQ (e.modeBadge.getText(), "AUTO");
    EXPECT_EQ (e.modeBadge.findColour (juce::Label::textColourId), col::text);
    // The parameter was not touched since the start, so the badge has to return by itself once the
    // role is back.
    EXPECT_TRUE (e.deltaBadge.isVisible());
}

TEST_F (EditorTest, BadgesShowModeAndDeltaListening)
{
    struct Case
    {
        float role, mode, delta;
        const char* badge;
        bool accent, deltaShown;
    };
    // The cases run one after the other in the same editor, so each must also undo what the one
    // before left. Going from 0/1/1 to 1/0/1 has to hide the delta badge although delta stays on,
    // and the last two rows show that Master wins over either mode.
    const Case cases[] = {
        { 0, 0, 0, "AUTO", false, false }, { 0, 1, 0, "PRIO", true, false },   { 0, 0, 1, "AUTO", false, true },
        { 0, 1, 1, "PRIO", true, true },   { 1, 0, 1, "MASTER", true, false }, { 1, 1, 0, "MASTER", true, false },
    };

    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.role) + "/" + juce::String (c.mode) + "/" + juce::String (c.delta));
        setParam (*processor, "role", c.role);
        setParam (*processor, "mode", c.mode);
        setParam (*processor, "deltaListen", c.delta);
        tick();
        EXPECT_EQ (e.modeBadge.getText(), c.badge);
        EXPECT_EQ (e.modeBadge.findColour (juce::Label::textColourId), c.accent ? col::accent : col::text);
        EXPECT_EQ (e.deltaBadge.isVisible(), c.deltaShown);
    }
}

TEST_F (EditorTest, StatusLineCountsLivePeersOnTheBus)
{
    ASSERT_TRUE (bus().mapped) << bus().errorText;
    BusPeer kick ("Kick");
    BusPeer bass ("Bass");
    BusPeer gone ("Alt");
    // Five seconds old is far beyond the one second limit, so this peer holds a slot but is
    // missing from the expected count of 2. The own instance is not counted either.
    gone.publish (ManualClock::nowMs - 5000);

    auto& e = open();
    EXPECT_EQ (e.statusLabel.getText(), expectedStatus (processor->getOwnSlot(), 2, "Standard"));
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), col::textFaint);
    EXPECT_EQ (e.latencyLabel.getText(), utf8 ("Latenz 2048 smp  ·  v") + bw::kVersionText);
    EXPECT_EQ (e.busHealthView.hostPid, (int) getpid());
    EXPECT_EQ (e.busHealthView.ownSlot, processor->getOwnSlot());
    EXPECT_TRUE (e.busHealthView.busMapped);

    // A peer that goes quiet leaves the count on the next tick.
    ManualClock::nowMs += 600;
    kick.publish (ManualClock::nowMs);
    ManualClock::nowMs += 600;
    // Kick's heartbeat is now 600 ms old and still counts; Bass has not published since the start,
    // is at 1200 ms and drops out.
    tick();
    EXPECT_EQ (e.statusLabel.getText(), expectedStatus (processor->getOwnSlot(), 1, "Standard"));
}

TEST_F (EditorTest, QualityShowsAfterTheAudioRanAndLatencyAfterTheHostWasTold)
{
    auto& e = open();
    processor->prepareToPlay (48000.0, 512);
    setParam (*processor, "quality", 2.0f);
    tick();
    // The parameter alone does not change the line: the label shows the quality the audio side has
    // taken over, and no block has run yet.
    EXPECT_TRUE (e.statusLabel.getText().endsWith ("Standard"));

    juce::AudioBuffer<float> buffer (2, 512);
    // JUCE leaves the samples of a newly allocated buffer undefined.
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    tick();
    EXPECT_TRUE (e.statusLabel.getText().endsWith ("HQ"));
    EXPECT_EQ (e.latencyLabel.getText(), utf8 ("Latenz 2048 smp  ·  v") + bw::kVersionText);

    // Housekeeping is the step that moves the latency from 2048 to 4096 samples; the audio block
    // before it changed only the quality.
    processor->runHousekeeping (ManualClock::nowMs);
    tick();
    EXPECT_EQ (e.latencyLabel.getText(), utf8 ("Latenz 4096 smp  ·  v") + bw::kVersionText);
}

TEST_F (EditorTest, TrackDisplayGetsTheProcessorsFrameAndMasterLeavesItAlone)
{
    // Noise of this track's own under a louder peer: own levels, the peer's levels and the cuts
    // all differ, so a mix-up of the three arrays shows.
    BusPeer peer ("Kick", bw::busflags::modeValid, 5.0f, -10.0f);
    auto& e = open();
    processor->prepareToPlay (48000.0, 512);
    // The fixed seed gives the same noise in each run, so the level comparisons below cannot vary
    // by chance.
    juce::Random random (20240601);
    auto runAudio = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            // The buffer is refilled for each block because processBlock works in place and leaves
            // its output there. The noise lies between -0.1 and 0.1, and 40 blocks of 512 samples
            // are about 0.43 s at 48 kHz.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
            processor->processBlock (buffer, midi);
        }
        return processor->getDisplayFrame();
    };
    // One differing band is enough, and the comparison is exact.
    auto differs = [] (const float* a, const float* b)
    { return ! std::equal (a, a + bw::kNumBands, b, [] (float x, float y) { return x == y; }); };

    const auto frame = runAudio();
    // These are preconditions: if two arrays were equal, or nothing was cut, the checks after the
    // tick would pass even with the arrays swapped.
    ASSERT_TRUE (differs (frame.ownDb, frame.peerDb));
    ASSERT_TRUE (differs (frame.ownDb, frame.cutDb));
    ASSERT_TRUE (differs (frame.peerDb, frame.cutDb));
    ASSERT_GT (*std::max_element (std::begin (frame.cutDb), std::end (frame.cutDb)), 0.0f);
    tick();
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_FLOAT_EQ (e.spectrumView.spurDb[k], frame.ownDb[k]);
        EXPECT_FLOAT_EQ (e.spectrumView.peersDb[k], frame.peerDb[k]);
        EXPECT_FLOAT_EQ (e.spectrumView.grDb[k], frame.cutDb[k]);
    }

    setParam (*processor, "role", 1.0f);
    const auto masterFrame = runAudio();
    // The processor must have produced new levels in the Master role, otherwise an unchanged
    // display would prove nothing. The view is then expected to keep the earlier track frame.
    ASSERT_TRUE (differs (masterFrame.ownDb, frame.ownDb));
    tick();
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_FLOAT_EQ (e.spectrumView.spurDb[k], frame.ownDb[k]);
        EXPECT_FLOAT_EQ (e.spectrumView.peersDb[k], frame.peerDb[k]);
        EXPECT_FLOAT_EQ (e.spectrumView.grDb[k], frame.cutDb[k]);
    }
}

TEST_F (EditorTest, MatrixListsTrackPeersOnlyAtMostTwelveInSlotOrder)
{
    std::vector<std::unique_ptr<BusPeer>> peers;
    for (int i = 0; i < 15; ++i)
    {
        const auto name = "Spur " + std::to_string (i);
        // The second Master sits among the first twelve peers, so skipping it must pull a later
        // one in: the list runs Spur 0, 1, 3 and on to 12, while 13 and 14 fall to the limit.
        const bool master = i == 2;
        peers.push_back (std::make_unique<BusPeer> (master ? "Zweiter Master" : name.c_str(),
                                                    master ? bw::busflags::master | bw::busflags::modeValid
                                                           : bw::busflags::modeValid));
    }
    setParam (*processor, "role", 1.0f);
    auto& e = open();

    ASSERT_EQ (e.matrixView.trackCount, 12);
    std::vector<juce::String> shown, expected;
    for (int i = 0; i < 12; ++i)
        shown.push_back (trackName (e.matrixView.tracks[i]));
    for (int i = 0; expected.size() < 12; ++i)
        if (i != 2)
            expected.push_back ("Spur " + juce::String (i));
    EXPECT_EQ (shown, expected);
    EXPECT_FLOAT_EQ (e.matrixView.tracks[0].bandsDb[7], -20.0f);

    // The second Master and this instance are on the bus list, though.
    EXPECT_NE (rowForSlot (e.busHealthView, peers[2]->slot), nullptr);
    EXPECT_NE (rowForSlot (e.busHealthView, processor->getOwnSlot()), nullptr);
    // Fifteen peers plus this instance; the matrix limit of twelve does not apply to the bus list.
    EXPECT_EQ (e.busHealthView.rowCount, 16);

    // Hover survives while its cell exists and is dropped when the list shrinks below it.
    e.matrixView.hoverRow = 2;
    e.matrixView.hoverCol = 3;
    tick();
    EXPECT_EQ (e.matrixView.hoverRow, 2);
    // Destroying ten peers leaves 0 to 4, of which number 2 is a Master, so four tracks remain.
    // Row 2 would still exist but column 9 does not, and one invalid index has to clear both.
    peers.resize (5);
    e.matrixView.hoverCol = 9;
    tick();
    EXPECT_EQ (e.matrixView.trackCount, 4);
    EXPECT_EQ (e.matrixView.hoverRow, -1);
    EXPECT_EQ (e.matrixView.hoverCol, -1);
}

TEST_F (EditorTest, APeerIsLiveUpToExactlyOneSecondAfterItsHeartbeat)
{
    setParam (*processor, "role", 1.0f);
    BusPeer peer ("Grenze");
    auto& e = open();
    auto& own = bus().slots[processor->getOwnSlot()];

    const auto base = ManualClock::nowMs;
    // The limit is inclusive: 1000 ms still counts as live, 1001 ms does not. Matrix, bus list and
    // status line must agree on it.
    for (const auto& [ageMs, live] : { std::pair<juce::uint32, bool>{ 999, true }, { 1000, true }, { 1001, false } })
    {
        SCOPED_TRACE (ageMs);
        ManualClock::nowMs = base + ageMs;
        // The own heartbeat follows the clock, which leaves the peer's age as the only thing that
        // varies.
        own.heartbeat.store ((int64_t) ManualClock::nowMs);
        tick();
        EXPECT_EQ (e.matrixView.trackCount, live ? 1 : 0);
        EXPECT_EQ (rowForSlot (e.busHealthView, peer.slot) != nullptr, live);
        EXPECT_EQ (e.statusLabel.getText(), expectedStatus (processor->getOwnSlot(), live ? 1 : 0, "Standard"));
    }
}

TEST_F (EditorTest, OwnRowStaysAfterTheAudioStopsAndIsNoPeer)
{
    auto& e = open();
    auto& own = bus().slots[processor->getOwnSlot()];
    const auto name = processor->getOwnName();

    struct Case
    {
        juce::uint32 ageMs;
        int shownAge;
    };
    // The last case shows the cap: 4000000 ms is reported as 3600000, one hour.
    for (const auto c : { Case{ 0, 0 }, Case{ 5000, 5000 }, Case{ 4000000, 3600000 } })
    {
        own.heartbeat.store ((int64_t) (ManualClock::nowMs - c.ageMs));
        tick();
        const auto* row = rowForSlot (e.busHealthView, processor->getOwnSlot());
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->isSelf, 1);
        // The own row follows the same one second limit for freshness as a peer, but unlike a peer
        // it stays listed when stale.
        EXPECT_EQ (row->isFresh, c.ageMs <= 1000 ? 1 : 0);
        EXPECT_EQ (row->ageMs, c.shownAge);
        // Before the first audio block the slot is blank; the row shows the own name anyway.
        EXPECT_EQ (juce::String::fromUTF8 (row->name), name);
        EXPECT_EQ (e.statusLabel.getText(), expectedStatus (processor->getOwnSlot(), 0, "Standard"));
    }
}

TEST_F (EditorTest, AnUnreadableSlotIsListedWithoutContentExceptTheOwnOne)
{
    setParam (*processor, "role", 1.0f);
    BusPeer peer ("Zerrissen", bw::busflags::modeValid | bw::busflags::priorityMode, 8.0f);
    auto& e = open();
    ASSERT_EQ (e.matrixView.trackCount, 1);

    // An odd sequence counter is a writer caught mid-publication, forever.
    auto& peerSlot = bus().slots[peer.slot];
    auto& ownSlot = bus().slots[processor->getOwnSlot()];
    const auto peerSeq = peerSlot.seq.load();
    const auto ownSeq = ownSlot.seq.load();
    // Setting the lowest bit makes the counter odd whatever it was before.
    peerSlot.seq.store (peerSeq | 1u);
    ownSlot.seq.store (ownSeq | 1u);
    tick();
    // The counters can go back before the checks, since the views already hold what that tick
    // read.
    peerSlot.seq.store (peerSeq);
    ownSlot.seq.store (ownSeq);

    EXPECT_EQ (e.matrixView.trackCount, 0);
    const auto* row = rowForSlot (e.busHealthView, peer.slot);
    ASSERT_NE (row, nullptr);
    // The peer published a name, priority 8 and a mode flag, yet none of it may show, as it could
    // be half written. It stays listed as fresh because the heartbeat is read apart from that
    // content.
    EXPECT_EQ (row->name[0], 0);
    EXPECT_EQ (row->priority, 0.0f);
    EXPECT_EQ (row->flags, 0u);
    EXPECT_EQ (row->isFresh, 1);
    const auto* self = rowForSlot (e.busHealthView, processor->getOwnSlot());
    ASSERT_NE (self, nullptr);
    EXPECT_EQ (juce::String::fromUTF8 (self->name), processor->getOwnName());
}

TEST_F (EditorTest, BusListRepaintsOnlyWhenItsVisibleContentChanges)
{
    BusPeer peer ("Kick", bw::busflags::modeValid, 5.0f);
    auto& e = open();
    EXPECT_GT (e.busHealthView.rowCount, 0);
    int repaints = 0;
    // The component takes ownership of the raw pointer.
    e.busHealthView.setCachedComponentImage (new RepaintCounter (repaints));
    auto& own = bus().slots[processor->getOwnSlot()];
    const auto t0 = ManualClock::nowMs;
    // The repaints one tick at t0 + ms asks for.
    auto at = [&] (juce::uint32 ms)
    {
        ManualClock::nowMs = t0 + ms;
        // The own heartbeat stays at t0, so the own row ages along with the peer's and both change
        // their tenth together.
        own.heartbeat.store ((int64_t) t0);
        repaints = 0;
        tick();
        return repaints;
    };

    // The first call only settles what moving the own heartbeat may have changed; its count is
    // ignored and the second call is the baseline.
    at (0);
    EXPECT_EQ (at (0), 0);
    EXPECT_EQ (at (60), 0);                                         // ages still in the same tenth of a second
    EXPECT_EQ (rowForSlot (e.busHealthView, peer.slot)->ageMs, 60); // rows are rewritten anyway
    EXPECT_EQ (at (99), 0);
    // Ages are cut to tenths, not rounded: 99 ms still reads as 0.0 and 130 ms as 0.1. Both rows
    // change, but one tick asks for a single repaint.
    EXPECT_EQ (at (130), 1);

    peer.peerPriority = 5.3f;
    peer.publish (t0);
    EXPECT_EQ (at (130), 0); // still shown as 5
    peer.peerPriority = 5.6f;
    peer.publish (t0);
    // 5.6 is shown as 6, whereas 5.3 rounded to the 5 already on display. Publishing at t0 again
    // keeps the age out of it.
    EXPECT_EQ (at (130), 1);

    peer.name = "Kick 2";
    peer.publish (t0);
    EXPECT_EQ (at (130), 1);
    EXPECT_EQ (at (130), 0);
}

TEST_F (EditorTest, WithoutABusSlotTheStatusSaysSlotMinusOneAndThereIsNoOwnRow)
{
    // Every other slot owned by a live instance.
    bw::support::PeerSlots taken;
    taken.fill (ManualClock::nowMs);

    // It has to be created after the slots are filled, or it would find a free one.
    BandwardenAudioProcessor homeless;
    homeless.setMillisecondClock (&ManualClock::read);
    ASSERT_EQ (homeless.getOwnSlot(), -1);
    auto editorOfHomeless = bw::test::openEditor (homeless);
    const bw::test::EditorParts e (*editorOfHomeless);
    // All slots count as peers here, including that of the fixture's own processor, because none
    // of them belongs to this instance.
    EXPECT_EQ (e.statusLabel.getText(), expectedStatus (-1, bw::kBusSlots, "Standard"));
    EXPECT_EQ (e.busHealthView.ownSlot, -1);
    EXPECT_EQ (e.busHealthView.rowCount, bw::kBusSlots);
    for (int i = 0; i < e.busHealthView.rowCount; ++i)
        EXPECT_EQ (e.busHealthView.rows[i].isSelf, 0);
}
