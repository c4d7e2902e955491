// The processor's millisecond clock reads the counter the framework's clock reads, in the same
// unit: heartbeats written with one are compared with readings of the other across processes.
#include "common/MillisecondClock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (MillisecondClock, ReadsWhatTheFrameworksCounterReads)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const juce::uint32 before = juce::Time::getMillisecondCounter();
        const uint32_t now = bw::monotonicMilliseconds();
        const juce::uint32 after = juce::Time::getMillisecondCounter();
        EXPECT_LE (before, now);
        EXPECT_LE (now, after);
        EXPECT_LE (after - before, 1000u) << "a reading between the two took implausibly long";
    }
}
