// The 50 ms housekeeping timer and the host track name: latency follows "quality", a new
// instance picks its factory preset once from the track name, an instance without a bus slot
// tries again once a second, and a bus status line goes to the log every 10 s.
#include "plugin/PluginProcessor.h"

#include "bus/DiagLog.h"
#include "bus/SharedBus.h"
#include "common/Utf8.h"
#include "presets/FactoryPresets.h"

namespace
{
constexpr int kListedPeerNames = 5;
} // namespace

void BandwardenAudioProcessor::timerCallback()
{
    runHousekeeping (millisecondClock());
}

void BandwardenAudioProcessor::runHousekeeping (juce::uint32 nowMs)
{
    // The latency the host compensates follows the level "quality" selects, which the audio
    // callback switches to by itself.
    {
        const int level = selectedQualityLevel();
        const int wanted = bw::latencySamplesForLevel (level);
        if (wanted != getLatencySamples())
        {
            setLatencySamples (wanted);
            bw::DiagLog::write ("QUALITY " + juce::String (bw::qualityLevel (level).name) +
                                " latency=" + juce::String (wanted));
        }
    }

    // The factory preset for the track name, once the name has held still for a while: decided
    // once per instance, and never applied over a host state that was restored.
    juce::String nameForPreset;
    {
        const juce::ScopedLock lock (trackNameLock);
        if (! autoPresetDecided && trackName.isNotEmpty() && nowMs - trackNameChangedMs >= kTrackNameSettleMs)
        {
            autoPresetDecided = true;
            if (! hostStateLoaded)
                nameForPreset = trackName;
        }
    }
    if (nameForPreset.isNotEmpty())
    {
        const int index = bw::presetIndexForTrackName (nameForPreset);
        if (index >= 0)
        {
            bw::applyPreset (apvts, index);
            bw::DiagLog::write ("AUTOPRESET '" + nameForPreset + "' -> " +
                                juce::String::fromUTF8 (bw::kFactoryPresets[index].name));
        }
    }

    // Before the status line, so that it names a slot claimed in this tick.
    retrySlotClaim (nowMs);

    // Every 10 s a line on the bus and its fresh peers for the log.
    if (nowMs - lastTickMs < kStatusIntervalMs)
        return;
    lastTickMs = nowMs;
    logStatusLine();
}

// A full bus is often full only for a while: after a host crash the dead instances' slots stay
// owned until their heartbeats are old enough to be taken over, and a session reopened before
// that would otherwise run every new instance without the bus for its whole life.
void BandwardenAudioProcessor::retrySlotClaim (juce::uint32 nowMs)
{
    if (ownSlot.load (std::memory_order_relaxed) >= 0 || nowMs - lastClaimMs < kSlotRetryMs)
        return;
    lastClaimMs = nowMs;
    const int slot = bw::SharedBus::get().claimSlot (nowMs);
    if (slot < 0)
        return;

    {
        // Under the lock, so that a name the host reports meanwhile is not overwritten: that name
        // stays, only the slot default follows the new number. The name comes first, so the
        // first publication carries it.
        const juce::ScopedLock lock (trackNameLock);
        if (ownNameIsSlotDefault (-1))
            setOwnNameToSlotDefault (slot);
        // The slot's reset is complete (claimSlot returned): from here the audio thread may
        // publish into it.
        ownSlot.store (slot, std::memory_order_release);
    }
    bw::DiagLog::write ("CLAIM slot=" + juce::String (slot) + " name='" + getOwnName() + "'");
}

void BandwardenAudioProcessor::logStatusLine()
{
    auto& bus = bw::SharedBus::get();
    const auto scanNow = millisecondClock();
    const int slot = ownSlot.load();

    // Fixed storage: one scan every 10 s must not grow containers.
    char names[bw::kBusSlots][bw::kSlotNameBytes];
    int fresh = 0;
    for (int i = 0; i < bw::kBusSlots; ++i)
    {
        // Wrap-safe freshness, as everywhere: after the 32-bit counter wraps, a signed 64-bit
        // comparison would keep slots published before the wrap fresh forever.
        if (i == slot || ! bus.isFresh (i, scanNow))
            continue;
        bw::SlotSnapshot snapshot;
        if (! bus.readSlot (i, snapshot))
            continue;
        std::memcpy (names[fresh++], snapshot.name, sizeof (snapshot.name));
    }

    juce::String peerList;
    for (int i = 0; i < juce::jmin (fresh, kListedPeerNames); ++i)
        peerList << (i > 0 ? "," : "") << bw::utf8::fromField (names[i]); // escaped by the log
    if (fresh > kListedPeerNames)
        peerList << ",+" << (fresh - kListedPeerNames);

    const auto* roleValue = apvts.getRawParameterValue ("role");
    const char* roleLetter = roleValue != nullptr && roleValue->load() > 0.5f ? "M" : "T";
    bw::DiagLog::write ("TICK slot=" + juce::String (slot) + " role=" + roleLetter +
                        " peersFrisch=" + juce::String (fresh) + " peerNamen=[" + peerList + "]" +
                        " q=" + bw::qualityLevel (displayLevel.load (std::memory_order_relaxed)).name);
}

void BandwardenAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto name = properties.name.fromLastOccurrenceOf ("/", false, false).trim();

    if (name.isNotEmpty())
    {
        // Cut at a character boundary so the name fits 63 bytes plus the terminating zero.
        char buffer[bw::kSlotNameBytes] = {};
        size_t used = 0;
        for (auto p = name.toUTF8(); ! p.isEmpty();)
        {
            auto next = p;
            next.getAndAdvance();
            const auto charBytes = (size_t) (next.getAddress() - p.getAddress());
            if (used + charBytes > (size_t) bw::kSlotNameBytes - 1)
                break;
            std::memcpy (buffer + used, p.getAddress(), charBytes);
            used += charBytes;
            p = next;
        }
        const juce::ScopedLock lock (trackNameLock);
        setOwnName (buffer);
        trackName = name;
        trackNameChangedMs = millisecondClock();
    }
    else
    {
        // Under the lock, so that a late claim cannot change the slot between the test and the
        // name written for it.
        const juce::ScopedLock lock (trackNameLock);
        if (const int slot = ownSlot.load(); slot >= 0)
            setOwnNameToSlotDefault (slot);
    }

    bw::DiagLog::write ("NAME '" + getOwnName() + "'");
}

// A factory preset the host applied from its own preset menu: the values the editor's preset box
// sets. Somebody chose it for this instance, so the automatic preset, decided first, never
// replaces it; the decision is taken before the values change, so no tick in between applies it.
void BandwardenAudioProcessor::applyHostPreset (int index)
{
    {
        const juce::ScopedLock lock (trackNameLock);
        autoPresetDecided = true;
    }
    bw::applyPreset (apvts, index);
}

BandwardenAudioProcessor::TrackNameState BandwardenAudioProcessor::getTrackNameState() const
{
    const juce::ScopedLock lock (trackNameLock);
    return { trackName, trackNameChangedMs, hostStateLoaded, autoPresetDecided };
}

void BandwardenAudioProcessor::restartHousekeepingAt (juce::uint32 nowMs) noexcept
{
    lastTickMs = nowMs;
    lastClaimMs = nowMs;
}
