#include "bus/DiagLog.h"
#include "tests/bus/ChildDriver.h"
#include "tests/bus/LogTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace
{
using bw::test::ChildDriver;
using bw::test::oldLines;
using bw::test::withHome;

const std::string kMarker = "--- log gekuerzt (neueste ~256 KB behalten) ---\n";
constexpr size_t kLimit = 1048576;
constexpr size_t kTail = 262144;

// What the first line of a process leaves of a log that holds the given content: the marker
// and the tail from its first complete line on (all of it without a line feed), or the file
// unchanged up to the limit.
std::string keptPart (const std::string& content)
{
    if (content.size() <= kLimit)
        return content;
    const auto tail = content.substr (content.size() - kTail);
    const auto feed = tail.find ('\n');
    return kMarker + (feed == std::string::npos ? tail : tail.substr (feed + 1));
}

// Checks bytes == expectedStart followed by exactly one new line with the child's pid and the
// message; reports sizes and the first difference instead of dumping megabytes.
void expectKeptThenNewLine (const std::string& bytes, const std::string& expectedStart, pid_t pid,
                            const std::string& message)
{
    const auto common = std::mismatch (expectedStart.begin(), expectedStart.end(), bytes.begin(),
                                       bytes.begin() + (std::ptrdiff_t) std::min (bytes.size(), expectedStart.size()));
    ASSERT_TRUE (common.first == expectedStart.end())
        << "file differs from the expected start at byte " << (common.first - expectedStart.begin()) << " (file "
        << bytes.size() << " bytes, expected start " << expectedStart.size() << " bytes)";
    const std::regex line (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[pid )" + std::to_string (pid) + R"(\] )" +
                           message + "\n");
    EXPECT_TRUE (std::regex_match (bytes.substr (expectedStart.size()), line))
        << "after the kept part: '" << bytes.substr (expectedStart.size()) << "'";
}

TEST (LogTruncation, FirstLineOfAProcessCutsALogAboveOneMebibyteToItsNewestLines)
{
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        { "3 MiB of lines", oldLines (3 * kLimit) },
        { "one byte over the limit", oldLines (kLimit + 1) },
        { "exactly at the limit", oldLines (kLimit) },
        { "small", oldLines (5000) },
        { "newest 256 KiB without a line feed", oldLines (kLimit) + std::string (kTail + 1000, 'x') },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto home = bw::test::freshHome ("cut" + juce::String (n++));
        const auto log = bw::test::logFileUnder (home);
        ASSERT_TRUE (bw::test::writeBytes (log, c.content));

        ChildDriver child (withHome (home));
        EXPECT_EQ (child.ask ("log NAME 'Kick In'"), "ok");
        expectKeptThenNewLine (bw::test::readBytes (log), keptPart (c.content), child.processId(), "NAME 'Kick In'");
        EXPECT_TRUE (child.finish());
        // The replacement happened through a temporary file beside the log; none is left over.
        EXPECT_EQ (log.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (LogTruncation, LaterLinesOfTheSameProcessNeverCut)
{
    const auto home = bw::test::freshHome ("once");
    const auto log = bw::test::logFileUnder (home);
    ASSERT_TRUE (bw::test::writeBytes (log, oldLines (1000)));

    ChildDriver early (withHome (home));
    EXPECT_EQ (early.ask ("log START"), "ok");
    ASSERT_TRUE (log.appendData (oldLines (2 * kLimit).data(), 2 * kLimit));
    const auto grown = bw::test::readBytes (log);
    EXPECT_EQ (early.ask ("log STOP"), "ok");
    expectKeptThenNewLine (bw::test::readBytes (log), grown, early.processId(), "STOP");

    // A process starting now does cut it.
    ChildDriver late (withHome (home));
    EXPECT_EQ (late.ask ("log START"), "ok");
    const auto bytes = bw::test::readBytes (log);
    EXPECT_EQ (bytes.rfind (kMarker, 0), 0u);
    EXPECT_LT (bytes.size(), kTail + 1000);
    EXPECT_TRUE (early.finish());
    EXPECT_TRUE (late.finish());
}
} // namespace
