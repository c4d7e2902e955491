#pragma once

#include <juce_core/juce_core.h>

namespace bw::support
{
// A millisecond counter that moves only when told: handed to a processor (or read as the "now" of
// a bus scan), timing rules run without sleeping and heartbeats and ages come out exact. One per
// process. A plain value, moved and read on one thread: the thread that also calls the
// processor's callback and timer, as the tests and benchmarks that use it do.
struct ManualClock
{
    static inline juce::uint32 nowMs = 0;
    static juce::uint32 read() noexcept { return nowMs; }
};
} // namespace bw::support
