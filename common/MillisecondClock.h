#pragma once

#include <cstdint>

#if defined(__linux__)
#include <ctime>
#else
#include <juce_core/juce_core.h>
#endif

namespace bw
{
// The value of juce::Time::getMillisecondCounter, so heartbeats stay comparable with those of
// every process that reads that counter. On Linux that counter is CLOCK_MONOTONIC in whole
// milliseconds, cut to 32 bits, and it also stores each reading into a process-wide atomic: a
// locked exchange on a line the audio threads of all instances in the process write once or
// twice a block. Here the clock is only read. Elsewhere the framework's counter reads another
// clock (mach time on Apple), so it is called as it is.
inline uint32_t monotonicMilliseconds() noexcept
{
#if defined(__linux__)
    timespec t{};
    clock_gettime (CLOCK_MONOTONIC, &t);
    const int64_t microseconds = (int64_t) t.tv_sec * 1000000 + t.tv_nsec / 1000;
    return (uint32_t) (microseconds / 1000);
#else
    return juce::Time::getMillisecondCounter();
#endif
}
} // namespace bw
