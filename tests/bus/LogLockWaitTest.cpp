// How long a call waits when another process holds both the log's lock and its folder's, which any
// process that can read them can do: the first call of a process, which may cut a large log, waits
// about 100 ms in all, every later one about 10 ms, and neither writes. The waits are counted on a
// clock that only moves by the pauses of the call (bw_test_child's log-counted), so the figures are
// the same on an idle and on a busy machine.
#include "tests/bus/ChildDriver.h"
#include "tests/bus/LogTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using bw::test::ChildDriver;
using bw::test::oldLines;
using bw::test::withHome;

// The microseconds a "log-counted" answer reports, or -1.
long long waitedUs (const std::string& answer)
{
    const auto at = answer.find ("waitedUs=");
    return answer.rfind ("ok ", 0) == 0 && at != std::string::npos ? std::stoll (answer.substr (at + 9)) : -1;
}
} // namespace

TEST (LogLockWait, TheFirstCallWaitsAbout100MsInAllAndEveryLaterOneAbout10Ms)
{
    const struct
    {
        const char* what;
        std::string content;
        long long firstMinUs, firstMaxUs;
    } cases[] = {
        { "a log the first call would cut", oldLines (2 * 1048576), 85000, 105000 },
        { "a small log", oldLines (2000), 5000, 12000 },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto home = bw::test::freshHome ("wait" + juce::String (n++));
        const auto log = bw::test::logFileUnder (home);
        ASSERT_TRUE (bw::test::writeBytes (log, c.content));

        ChildDriver holder (withHome (home));
        ASSERT_EQ (holder.ask ("lock-log"), "held");
        ChildDriver writer (withHome (home));
        const auto first = writer.ask ("log-counted FIRST");
        const auto later = writer.ask ("log-counted LATER");
        EXPECT_GE (waitedUs (first), c.firstMinUs) << first;
        EXPECT_LE (waitedUs (first), c.firstMaxUs) << first;
        EXPECT_GE (waitedUs (later), 5000) << later;
        EXPECT_LE (waitedUs (later), 12000) << later;
        EXPECT_TRUE (bw::test::readBytes (log) == c.content) << "the log changed while another process held it";

        EXPECT_EQ (holder.ask ("unlock-log"), "ok");
        EXPECT_TRUE (holder.finish());
        EXPECT_TRUE (writer.finish());
    }
}
