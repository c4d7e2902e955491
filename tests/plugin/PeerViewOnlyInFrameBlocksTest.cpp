// The audio callback builds the peer view and hands the bus's part of the settings to the carve
// engine only in blocks that run a frame. Here the same session runs twice on one bus: once with
// a callback that does so in every block (the callback as it was, spelled out below through the
// processor's public interface), once with the processor's own callback. Every output sample must
// be the same, bit for bit, for blocks shorter and longer than a hop, mixed sizes, level switches,
// a master switching its mix off and on, and settings that change while it runs.
//
// One place may differ, by design: the cross-fade of a switch block in which the outgoing level
// runs a frame. That level's carve engine holds the view it was last given; a view in every block
// gave it the one of the block before the switch, now it has the one of its last frame. What
// those frames compute goes into nothing but the faded-out samples: the new level took over the
// old one's state before them, and a later switch back overwrites all of it.
//
// The processor's callback also copies the editor's display data only in blocks that can change
// them; after every block they must still equal the current level's state.
#include "tests/support/ProcessorDriver.h"

#include "bus/PeerScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using bw::test::setParam;

constexpr double kSampleRate = 48000.0;

std::atomic<juce::uint32> simulatedNowMs{ 1000000 };

juce::uint32 simulatedClock() noexcept
{
    return simulatedNowMs.load (std::memory_order_relaxed);
}

float raw (BandwardenAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// The callback with the peer view built and all settings applied in every block. Returns the
// number of cross-fade samples in which the outgoing level ran a frame with the previous block's
// view (0 in every other block).
int everyBlockCallback (BandwardenAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto now = p.getCurrentTimeMs();
    const float ownPriority = raw (p, "priority");
    const float ownMode = raw (p, "mode");
    const float ownRole = raw (p, "role");
    const float amountFraction = raw (p, "amount") * 0.01f;
    const float mixValue = raw (p, "mix");
    const float mirrorFraction = raw (p, "mirror") * 0.01f;

    const int slot = p.getOwnSlot();
    auto& bus = bw::SharedBus::get();
    bw::PeerView view;
    bw::buildPeerView (bus, slot, now, ownPriority, ownMode, amountFraction, mirrorFraction, view);

    const int level = bw::qualityLevelFromValue (raw (p, "quality"));
    int fadeWithFrame = 0;
    if (level != p.engine.currentLevel)
    {
        const auto& outgoing = p.engine.gains[p.engine.currentLevel];
        const int fade = std::min (buffer.getNumSamples(), bw::QualityEngine::kMaxCrossfade);
        if (outgoing.hopCounter + fade >= outgoing.hop)
            fadeWithFrame = fade;
        p.engine.switchLevel (level);
    }

    const bool isMaster = ownRole > 0.5f;
    bw::CarveSettings settings;
    settings.autoMode = ownMode < 0.5f;
    settings.master = isMaster;
    settings.maxCutDb = raw (p, "maxCut");
    settings.rangeLoHz = raw (p, "rangeLo");
    settings.rangeHiHz = raw (p, "rangeHi");
    settings.attackMs = raw (p, "attack");
    settings.releaseMs = raw (p, "release");
    p.engine.currentCarve().applySettings (settings);
    p.engine.currentCarve().applyPeerView (view);
    const bool delta = ! isMaster && raw (p, "deltaListen") > 0.5f;
    if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
        p.engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), true,
                          mixValue * 0.01f, delta);

    if (slot >= 0 && slot < bw::kBusSlots)
    {
        char name[bw::kSlotNameBytes];
        p.copyOwnName (name);
        const auto flags = bw::busflags::of (isMaster, mixValue > 0.0f, ownMode >= 0.5f);
        bus.publish (slot, name, ownPriority, p.engine.currentAnalyzer().bandDb, flags, amountFraction,
                     p.getCurrentTimeMs());
    }
    return fadeWithFrame;
}

// Noise through a one-pole low-pass with a slow tremolo, different per seed, so band levels and
// therefore cuts move all the time.
struct Signal
{
    uint32_t state;
    float pole, amplitude, low = 0.0f;
    double phase = 0.0;

    explicit Signal (uint32_t seed) :
        state (seed * 2654435761u + 7u), pole (0.3f + 0.15f * (float) (seed % 5)),
        amplitude (0.2f + 0.1f * (float) (seed % 3))
    {
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float white = (float) (state >> 8) / 8388608.0f - 1.0f;
            low = pole * low + (1.0f - pole) * white;
            phase += 2.0 * 3.14159265358979 * 1.3 / kSampleRate;
            const float v = amplitude * (0.6f + 0.4f * (float) std::sin (phase)) * low * 3.0f;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, 0.8f * v + 0.05f * white);
        }
    }
};

struct Event
{
    double atSeconds;
    int instance;
    const char* id;
    float value;
};

// Four tracks at different levels and settings, and a master.
constexpr int kTracks = 5;
const Event kEvents[] = {
    { 0.00, 0, "quality", 0.0f },     { 0.00, 1, "quality", 1.0f },  { 0.00, 2, "quality", 2.0f },
    { 0.00, 3, "quality", 1.0f },     { 0.00, 4, "quality", 1.0f },  { 0.00, 4, "role", 1.0f },
    { 0.00, 1, "mode", 1.0f },        { 0.00, 1, "priority", 3.0f }, { 0.00, 2, "priority", 8.0f },
    { 0.00, 3, "mirror", 60.0f },     { 0.00, 0, "maxCut", 9.0f },   { 0.35, 1, "quality", 2.0f },
    { 0.50, 0, "quality", 2.0f },     { 0.55, 2, "attack", 40.0f },  { 0.62, 4, "amount", 50.0f },
    { 0.70, 2, "quality", 0.0f },     { 0.80, 4, "mix", 0.0f },      { 0.95, 1, "quality", 0.0f },
    { 1.05, 4, "mix", 100.0f },       { 1.10, 3, "quality", 0.0f },  { 1.20, 0, "quality", 1.0f },
    { 1.25, 3, "release", 400.0f },   { 1.30, 2, "quality", 1.0f },  { 1.40, 3, "quality", 2.0f },
    { 1.45, 0, "deltaListen", 1.0f }, { 1.50, 1, "quality", 1.0f },  { 1.60, 0, "deltaListen", 0.0f },
};
constexpr double kSessionSeconds = 1.8;
constexpr double kPrepareAgainSeconds = 1.15;

// Whether the editor's data show the current level's state, as a copy after every block did.
bool displayShowsEngine (const BandwardenAudioProcessor& p)
{
    const auto frame = p.getDisplayFrame();
    const auto& analyzer = p.engine.currentAnalyzer();
    const auto& carve = p.engine.currentCarve();
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        const float cut = std::max (0.0f, -carve.gainDb[k]);
        if (std::memcmp (&frame.ownDb[k], &analyzer.bandDb[k], sizeof (float)) != 0 ||
            std::memcmp (&frame.peerDb[k], &carve.peerDominantDb[k], sizeof (float)) != 0 ||
            std::memcmp (&frame.cutDb[k], &cut, sizeof (float)) != 0)
            return false;
    }
    return true;
}

struct Outputs
{
    std::vector<std::vector<float>> samples; // per track, block by block: left, then right
    // Blocks of the processor's own callback after which the display data differed from the
    // engine's state.
    int staleDisplays = 0;
    // Per track, where samples may differ: (start, length) within samples, left and right apart.
    std::vector<std::vector<std::pair<size_t, size_t>>> fadesWithFrame;
};

Outputs runSession (const std::vector<int>& blockPattern, bool everyBlock)
{
    std::vector<std::unique_ptr<BandwardenAudioProcessor>> tracks;
    std::vector<Signal> signals;
    for (int t = 0; t < kTracks; ++t)
    {
        tracks.push_back (std::make_unique<BandwardenAudioProcessor>());
        tracks.back()->setMillisecondClock (&simulatedClock);
        signals.emplace_back ((uint32_t) (11 + t));
    }
    for (const auto& e : kEvents)
        if (e.atSeconds == 0.0)
            setParam (*tracks[(size_t) e.instance], e.id, e.value);
    for (auto& t : tracks)
        t->prepareToPlay (kSampleRate, 512);

    Outputs out;
    out.samples.resize ((size_t) kTracks);
    out.fadesWithFrame.resize ((size_t) kTracks);
    juce::MidiBuffer midi;
    int64_t position = 0;
    for (size_t b = 0; position < (int64_t) (kSessionSeconds * kSampleRate); ++b)
    {
        const int n = blockPattern[b % blockPattern.size()];
        const double from = (double) position / kSampleRate, to = (double) (position + n) / kSampleRate;
        for (const auto& e : kEvents)
            if (e.atSeconds > 0.0 && e.atSeconds >= from && e.atSeconds < to)
                setParam (*tracks[(size_t) e.instance], e.id, e.value);
        // The host prepares one track again while the others play on.
        if (kPrepareAgainSeconds >= from && kPrepareAgainSeconds < to)
            tracks[0]->prepareToPlay (kSampleRate, 512);
        for (int t = 0; t < kTracks; ++t)
        {
            juce::AudioBuffer<float> buffer (2, n);
            signals[(size_t) t].fill (buffer);
            auto& o = out.samples[(size_t) t];
            if (everyBlock)
            {
                if (const int fade = everyBlockCallback (*tracks[(size_t) t], buffer); fade > 0)
                {
                    out.fadesWithFrame[(size_t) t].emplace_back (o.size(), (size_t) fade);
                    out.fadesWithFrame[(size_t) t].emplace_back (o.size() + (size_t) n, (size_t) fade);
                }
            }
            else
            {
                tracks[(size_t) t]->processBlock (buffer, midi);
                out.staleDisplays += displayShowsEngine (*tracks[(size_t) t]) ? 0 : 1;
            }
            o.insert (o.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            o.insert (o.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
        }
        position += n;
        simulatedNowMs.fetch_add ((juce::uint32) (n * 1000 / (int) kSampleRate), std::memory_order_relaxed);
    }
    return out;
}
} // namespace

TEST (PeerViewOnlyInFrameBlocks, OutputIsBitForBitThatOfAViewInEveryBlock)
{
    const std::vector<int> patterns[] = {
        { 32 }, { 100 }, { 256 }, { 700 }, { 1024 }, { 3000 }, { 17, 300, 1, 1500, 64, 0, 513, 4096, 200 }
    };
    int fadesWithFrame = 0;
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (pattern.front()) + (pattern.size() > 1 ? ", mixed" : ""));
        const auto expected = runSession (pattern, true);
        const auto actual = runSession (pattern, false);
        // The display data are copied only in blocks that can change them.
        EXPECT_EQ (actual.staleDisplays, 0);
        for (int t = 0; t < kTracks; ++t)
        {
            const auto& e = expected.samples[(size_t) t];
            const auto& a = actual.samples[(size_t) t];
            ASSERT_EQ (e.size(), a.size());
            std::vector<bool> mayDiffer (e.size(), false);
            for (const auto& [start, length] : expected.fadesWithFrame[(size_t) t])
                std::fill_n (mayDiffer.begin() + (std::ptrdiff_t) start, length, true);
            fadesWithFrame += (int) expected.fadesWithFrame[(size_t) t].size() / 2;

            size_t differences = 0, firstDifference = 0;
            for (size_t i = 0; i < e.size(); ++i)
                if (! mayDiffer[i] && std::memcmp (&e[i], &a[i], sizeof (float)) != 0 && differences++ == 0)
                    firstDifference = i;
            EXPECT_EQ (differences, 0u) << "track " << t << ", first at output sample " << firstDifference;
        }
    }
    // The session is laid out so that some switches let the outgoing level run a frame, and most not.
    EXPECT_GT (fadesWithFrame, 0);
}

// The carve engine keeps its amount when a view brings one that is no number, so with a
// non-finite own amount the views of blocks without a frame count too: a master that turns its
// mix off for two blocks between two frames of a track leaves that track's amount at 0. The
// processor's callback must give what a view in every block gives.
TEST (PeerViewOnlyInFrameBlocks, ANonFiniteOwnAmountTakesTheViewOfEveryBlock)
{
    constexpr int kBlock = 32; // an Eco hop is eight blocks
    const auto run = [] (bool everyBlock)
    {
        BandwardenAudioProcessor track, peer, master;
        for (auto* p : { &track, &peer, &master })
            p->setMillisecondClock (&simulatedClock);
        setParam (track, "quality", 0.0f);
        setParam (master, "role", 1.0f);
        for (auto* p : { &track, &peer, &master })
            p->prepareToPlay (kSampleRate, kBlock);
        track.apvts.getRawParameterValue ("amount")->store (std::numeric_limits<float>::quiet_NaN());

        Signal trackSignal (3), peerSignal (4);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int b = 0; b < 64; ++b)
        {
            // Off in blocks 19 and 20 of the run, between the frames that end blocks 15 and 23.
            setParam (master, "mix", b == 19 || b == 20 ? 0.0f : 100.0f);
            juce::AudioBuffer<float> buffer (2, kBlock);
            buffer.clear();
            master.processBlock (buffer, midi);
            peerSignal.fill (buffer);
            buffer.applyGain (4.0f);
            peer.processBlock (buffer, midi);
            trackSignal.fill (buffer);
            if (everyBlock)
                everyBlockCallback (track, buffer);
            else
                track.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            simulatedNowMs.fetch_add (1, std::memory_order_relaxed);
        }
        return out;
    };
    const auto expected = run (true), actual = run (false);
    ASSERT_EQ (expected.size(), actual.size());
    EXPECT_EQ (std::memcmp (expected.data(), actual.data(), sizeof (float) * expected.size()), 0);
}
