#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "generated/Version.h"
#include "plugin/BlockNoDenormals.h"
#include "plugin/TransformPlans.h"

#include "bus/DiagLog.h"
#include "bus/PeerScan.h"
#include "bus/SharedBus.h"
#include "common/Utf8.h"

#include <cmath>
#include <cstdio>

namespace
{
// The published name until the host reports a track name: "Track %d" with the slot (-1 without).
void formatSlotDefaultName (int slot, char (&text)[bw::kSlotNameBytes]) noexcept
{
    std::snprintf (text, sizeof (text), "Track %d", slot);
}

std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id);
}

// What a block's peer view is built from, for the frame that builds it (SpectralGain::BeforeGains).
struct PeerViewBuild
{
    const bw::SharedBus& bus;
    int slot;
    uint32_t nowMs;
    float ownPriority, ownMode, amountFraction, mirrorFraction;
    bw::CarveEngine& carve;
    bool& peersSeen;

    static void run (void* context) noexcept
    {
        const auto& b = *static_cast<PeerViewBuild*> (context);
        bw::PeerView view;
        bw::buildPeerView (b.bus, b.slot, b.nowMs, b.ownPriority, b.ownMode, b.amountFraction, b.mirrorFraction, view);
        b.carve.applyPeerView (view);
        b.peersSeen = view.peersRead > 0;
    }
};
} // namespace

BandwardenAudioProcessor::BandwardenAudioProcessor() :
    juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    priority = rawParameter (apvts, "priority");
    amount = rawParameter (apvts, "amount");
    maxCut = rawParameter (apvts, "maxCut");
    attack = rawParameter (apvts, "attack");
    release = rawParameter (apvts, "release");
    rangeLo = rawParameter (apvts, "rangeLo");
    rangeHi = rawParameter (apvts, "rangeHi");
    mix = rawParameter (apvts, "mix");
    mode = rawParameter (apvts, "mode");
    role = rawParameter (apvts, "role");
    quality = rawParameter (apvts, "quality");
    mirror = rawParameter (apvts, "mirror");
    deltaListen = rawParameter (apvts, "deltaListen");

    auto& bus = bw::SharedBus::get();
    lastClaimMs = millisecondClock();
    ownSlot.store (bus.claimSlot (lastClaimMs), std::memory_order_release);
    setOwnNameToSlotDefault (ownSlot.load());

    for (int k = 0; k < bw::kNumBands; ++k)
    {
        displayOwnDb[k].store (bw::kSilenceDb, std::memory_order_relaxed);
        displayPeerDb[k].store (bw::kSilenceDb, std::memory_order_relaxed);
        displayCutDb[k].store (0.0f, std::memory_order_relaxed);
    }

    bw::DiagLog::write ("START v" + juce::String (bw::kVersionText) + " format=" +
                        getWrapperTypeDescription (wrapperType) + " bus=" + (bus.mapped ? "shm" : "lokal") +
                        " busErr=" + bw::utf8::fromField (bus.errorText) + " slot=" + juce::String (ownSlot.load()));

    setLatencySamples (bw::latencySamplesForLevel (selectedQualityLevel()));

    lastTickMs = millisecondClock();
    startTimer (kHousekeepingIntervalMs);
}

BandwardenAudioProcessor::~BandwardenAudioProcessor()
{
    // With the timer stopped no late claim can change the slot any more.
    stopTimer();
    const int slot = ownSlot.load();
    bw::DiagLog::write ("STOP slot=" + juce::String (slot));
    if (slot >= 0 && slot < bw::kBusSlots)
        bw::SharedBus::get().releaseSlot (slot);
}

juce::AudioProcessorValueTreeState::ParameterLayout BandwardenAudioProcessor::createParameterLayout()
{
    return bw::createParameterLayout();
}

bool BandwardenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() && layouts.getMainInputChannelSet() == out;
}

void BandwardenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const int level = selectedQualityLevel();
    engine.prepare (sampleRate, level);
    bw::planTransforms (isNonRealtime());
    displayLevel.store (level, std::memory_order_relaxed);
    displayStale = true;
    setLatencySamples (bw::latencySamplesForLevel (level));
}

void BandwardenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, false);
}

// The host's own bypass (the VST3 wrapper's bypass parameter, the LV2 enabled port). The latency
// the host compensates stays, so a bypassed track must stay delayed by it like the others: the
// block runs the engine as ever, at mix 0 without delta, whose ramp takes the output to the
// delayed dry signal and back without a click. It keeps measuring and publishing, so its peers
// still give way to it.
void BandwardenAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, true);
}

void BandwardenAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    const bw::BlockNoDenormals noDenormals;

    const int numInputs = getTotalNumInputChannels();
    for (int ch = numInputs; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const float ownPriority = priority->load (std::memory_order_acquire);
    const float ownMode = mode->load (std::memory_order_acquire);
    const float ownRole = role->load (std::memory_order_acquire);
    const float amountFraction = amount->load (std::memory_order_acquire) * 0.01f;
    const float mixValue = mix->load (std::memory_order_acquire);
    const float mirrorFraction = mirror->load (std::memory_order_acquire) * 0.01f;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int level = bw::qualityLevelFromValue (quality->load (std::memory_order_acquire));

    // Only frames read the peer view, so it is built in the blocks that run one: in the others it
    // would be overwritten unread by the next one. The carve engine keeps its amount when a new
    // one is not finite, which makes the order of values matter: with a non-finite own amount the
    // view is built every block. (The view makes a non-finite mirror 0, whatever came before.)
    const bool viewNeeded =
        engine.blockRunsFrame (level, numChannels > 0 ? numSamples : 0) || ! std::isfinite (amountFraction);
    // Where many instances run one after another, this block's state has left the cache: it is
    // asked for now, to arrive while the settings are applied.
    engine.prefetchBlock (level, numChannels > 0 ? numSamples : 0, numChannels >= 2);

    // Once per block: a slot claimed late by housekeeping takes effect from the next block on.
    const int slot = ownSlot.load (std::memory_order_acquire);
    auto& bus = bw::SharedBus::get();

    const bool switching = level != engine.currentLevel;
    if (switching)
        engine.switchLevel (level);

    const bool isMaster = ownRole > 0.5f;
    auto& carve = engine.currentCarve();
    bw::CarveSettings settings;
    settings.autoMode = ownMode < 0.5f;
    settings.master = isMaster;
    settings.maxCutDb = maxCut->load (std::memory_order_acquire);
    settings.rangeLoHz = rangeLo->load (std::memory_order_acquire);
    settings.rangeHiHz = rangeHi->load (std::memory_order_acquire);
    settings.attackMs = attack->load (std::memory_order_acquire);
    settings.releaseMs = release->load (std::memory_order_acquire);
    carve.applySettings (settings);
    // The view is built at the current level's first frame of the block, after the frame's
    // analysis, right before the gains that read it: the slots, asked for now, come over from the
    // cores that wrote them meanwhile instead of stalling the scan. (A block in which only the
    // outgoing level's cross-fade runs a frame, or none runs one, builds it after processing.)
    // Alone on the bus, the slots are in this core's caches and asking costs more than it saves.
    PeerViewBuild viewBuild{ bus,
                             slot,
                             viewNeeded ? millisecondClock() : 0u,
                             ownPriority,
                             ownMode,
                             amountFraction,
                             mirrorFraction,
                             carve,
                             peersInLastView };
    bw::SpectralGain::BeforeGains buildView{ &PeerViewBuild::run, &viewBuild };
    bw::SpectralGain::BeforeGains* pendingView = viewNeeded ? &buildView : nullptr;
    if (viewNeeded && peersInLastView)
        bus.prefetchSlots();

    const bool delta = ! hostBypassed && ! isMaster && deltaListen->load (std::memory_order_acquire) > 0.5f;
    const float engineMix = hostBypassed ? 0.0f : mixValue * 0.01f;

    if (numChannels > 0 && numSamples > 0)
    {
        float* left = buffer.getWritePointer (0);
        const bool stereo = numChannels >= 2;
        float* right = stereo ? buffer.getWritePointer (1) : left;
        engine.process (left, right, numSamples, stereo, engineMix, delta, &pendingView);
    }
    if (pendingView != nullptr)
        pendingView->call (pendingView->context);

    displayLevel.store (engine.currentLevel, std::memory_order_relaxed);

    const auto& analyzer = engine.currentAnalyzer();
    if (slot >= 0 && slot < bw::kBusSlots)
    {
        // A copy taken while a rename is under way may mix the two names; the rename's count then
        // moves once it is complete, and the next block copies again.
        if (const auto version = ownNameVersion.load (std::memory_order_acquire); version != publishedNameVersion)
        {
            for (int i = 0; i < bw::kSlotNameBytes; ++i)
                publishedName[i] = ownName[i].load (std::memory_order_relaxed);
            publishedName[bw::kSlotNameBytes - 1] = 0;
            publishedNameVersion = version;
        }

        // Published as set, bypassed or not: a bypassed master still scales every track.
        const auto flags = bw::busflags::of (isMaster, mixValue > 0.0f, ownMode >= 0.5f);
        bus.publish (slot, publishedName, ownPriority, analyzer.bandDb, flags, amountFraction, millisecondClock());
    }

    // The peers as the last frame saw them (the view of this block, when it was built). What the
    // editor is shown changes only with a frame, a peer view, a level switch or a new preparation,
    // so the other blocks would store the same values again.
    if (viewNeeded || switching || displayStale)
    {
        for (int k = 0; k < bw::kNumBands; ++k)
        {
            displayOwnDb[k].store (analyzer.bandDb[k], std::memory_order_relaxed);
            displayPeerDb[k].store (carve.peerDominantDb[k], std::memory_order_relaxed);
            displayCutDb[k].store (std::max (0.0f, -carve.gainDb[k]), std::memory_order_relaxed);
        }
        displayStale = false;
    }
}

juce::AudioProcessorEditor* BandwardenAudioProcessor::createEditor()
{
    return new BandwardenAudioProcessorEditor (*this);
}

void BandwardenAudioProcessor::setOwnName (const char* utf8) noexcept
{
    int i = 0;
    for (; i < bw::kSlotNameBytes - 1 && utf8[i] != 0; ++i)
        ownName[i].store (utf8[i], std::memory_order_relaxed);
    for (; i < bw::kSlotNameBytes; ++i)
        ownName[i].store (0, std::memory_order_relaxed);
    ownNameVersion.fetch_add (1, std::memory_order_release);
}

void BandwardenAudioProcessor::setOwnNameToSlotDefault (int slot) noexcept
{
    char text[bw::kSlotNameBytes];
    formatSlotDefaultName (slot, text);
    setOwnName (text);
}

bool BandwardenAudioProcessor::ownNameIsSlotDefault (int slot) const noexcept
{
    char text[bw::kSlotNameBytes];
    formatSlotDefaultName (slot, text);
    for (int i = 0; i < bw::kSlotNameBytes; ++i)
    {
        if (ownName[i].load (std::memory_order_relaxed) != text[i])
            return false;
        if (text[i] == 0)
            return true;
    }
    return true;
}

int BandwardenAudioProcessor::selectedQualityLevel() const noexcept
{
    return quality != nullptr ? bw::qualityLevelFromValue (quality->load()) : bw::kDefaultQualityLevel;
}

void BandwardenAudioProcessor::copyOwnName (char (&text)[bw::kSlotNameBytes]) const noexcept
{
    for (int i = 0; i < bw::kSlotNameBytes; ++i)
        text[i] = ownName[i].load (std::memory_order_relaxed);
    text[bw::kSlotNameBytes - 1] = 0;
}

juce::String BandwardenAudioProcessor::getOwnName() const
{
    char text[bw::kSlotNameBytes];
    copyOwnName (text);
    return bw::utf8::fromField (text);
}

BandwardenAudioProcessor::DisplayFrame BandwardenAudioProcessor::getDisplayFrame() const noexcept
{
    DisplayFrame frame;
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        frame.ownDb[k] = displayOwnDb[k].load (std::memory_order_relaxed);
        frame.peerDb[k] = displayPeerDb[k].load (std::memory_order_relaxed);
        frame.cutDb[k] = displayCutDb[k].load (std::memory_order_relaxed);
    }
    return frame;
}

// Called by the plug-in wrappers to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BandwardenAudioProcessor();
}
