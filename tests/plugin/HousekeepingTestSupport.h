#pragma once

#include "tests/plugin/ProcessorTestSupport.h"

#include "bus/SharedBus.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace bw::test
{
// Claims bus slots beside the processor's and publishes into them as other instances would.
class PeerSlots
{
public:
    ~PeerSlots()
    {
        for (int slot : slots)
            bw::SharedBus::get().releaseSlot (slot);
    }

    int claim (juce::uint32 nowMs)
    {
        const int slot = bw::SharedBus::get().claimSlot (nowMs);
        if (slot >= 0)
            slots.push_back (slot);
        return slot;
    }

    // Every slot that is still free, as a full session (or the dead instances of a crashed host)
    // holds them.
    void fill (juce::uint32 nowMs)
    {
        while (claim (nowMs) >= 0)
        {
        }
    }

    // The instance on that slot goes away.
    void release (int slot)
    {
        bw::SharedBus::get().releaseSlot (slot);
        slots.erase (std::remove (slots.begin(), slots.end(), slot), slots.end());
    }

    void publish (int slot, const char* name, juce::uint32 heartbeatMs)
    {
        float bands[bw::kNumBands];
        std::fill (std::begin (bands), std::end (bands), -60.0f);
        bw::SharedBus::get().publish (slot, name, 5.0f, bands, bw::busflags::modeValid, 1.0f, heartbeatMs);
    }

    std::vector<int> slots;
};

inline void reportName (BandwardenAudioProcessor& processor, const juce::String& name)
{
    processor.updateTrackProperties ({ name, {} });
}

// Runs the 50 ms ticks from the simulated now up to and including endMs.
inline void tickUntil (BandwardenAudioProcessor& processor, juce::uint32 endMs)
{
    while (SimulatedClock::nowMs + 50 <= endMs)
    {
        SimulatedClock::nowMs += 50;
        processor.runHousekeeping (SimulatedClock::nowMs);
    }
}

inline juce::String tickLine (int slot, const char* role, int fresh, const char* names, const char* level)
{
    return "TICK slot=" + juce::String (slot) + " role=" + role + " peersFrisch=" + juce::String (fresh) +
           " peerNamen=[" + names + "] q=" + level;
}
} // namespace bw::test
