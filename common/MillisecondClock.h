#pragma once

#include <cstdint>
#include <ctime>

namespace bw
{
// The value of juce::Time::getMillisecondCounter on this platform: CLOCK_MONOTONIC in whole
// milliseconds, cut to 32 bits, so heartbeats stay comparable with those of every process that
// reads that counter. That one also stores each reading into a process-wide atomic, a locked
// exchange on a line the audio threads of all instances in the process write once or twice a
// block; this one only reads the clock.
inline uint32_t monotonicMilliseconds() noexcept
{
    timespec t{};
    clock_gettime (CLOCK_MONOTONIC, &t);
    const int64_t microseconds = (int64_t) t.tv_sec * 1000000 + t.tv_nsec / 1000;
    return (uint32_t) (microseconds / 1000);
}
} // namespace bw
