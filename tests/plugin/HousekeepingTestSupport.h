#pragma once

#include "tests/plugin/ProcessorTestSupport.h"

#include "support/PeerSlots.h"

namespace bw::test
{
// Bus slots beside the processor's, published into as other instances would.
using bw::support::PeerSlots;

inline void reportName (BandwardenAudioProcessor& processor, const juce::String& name)
{
    processor.updateTrackProperties ({ name, {} });
}

// Runs the 50 ms ticks from the simulated now up to and including endMs.
inline void tickUntil (BandwardenAudioProcessor& processor, juce::uint32 endMs)
{
    while (ManualClock::nowMs + 50 <= endMs)
    {
        ManualClock::nowMs += 50;
        processor.runHousekeeping (ManualClock::nowMs);
    }
}

inline juce::String tickLine (int slot, const char* role, int fresh, const char* names, const char* level)
{
    return "TICK slot=" + juce::String (slot) + " role=" + role + " peersFrisch=" + juce::String (fresh) +
           " peerNamen=[" + names + "] q=" + level;
}
} // namespace bw::test
