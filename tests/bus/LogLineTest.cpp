/*
 * Checks the log's line format and how lines reach the file. formatLine takes the time and pid as
 * arguments, so its result can be compared with a fixed string; write is judged by the bytes it
 * leaves on disk. Tests that call write work on the same log path, so those that count or match
 * the whole file delete it first, and the one that puts a folder there removes it again.
 */
#include "bus/DiagLog.h"
#include "tests/bus/LogTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Milliseconds since the epoch of a local wall-clock time.
juce::int64 localEpochMs (int year, int month, int day, int hour, int minute, int second, int ms)
{
    // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2. A
    // tm_isdst of -1 lets mktime decide whether daylight saving applies. Going through the
    // machine's own zone keeps the expected strings valid in any time zone.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return (juce::int64) std::mktime (&t) * 1000 + ms;
}

std::string utf8 (const juce::String& s)
{
    return s.toStdString();
}

TEST (LogLine, LineIsLocalTimeWithMillisecondsPidAndMessage)
{
    // The milliseconds are padded to three digits: 3 must come out as .003 and 42 as .042.
    const struct
    {
        int ms;
        const char* expected;
    } cases[] = {
        { 0, "2026-03-01 14:05:09.000 [pid 5123] NAME 'Kick In'\n" },
        { 3, "2026-03-01 14:05:09.003 [pid 5123] NAME 'Kick In'\n" },
        { 42, "2026-03-01 14:05:09.042 [pid 5123] NAME 'Kick In'\n" },
        { 999, "2026-03-01 14:05:09.999 [pid 5123] NAME 'Kick In'\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (utf8 (bw::DiagLog::formatLine ("NAME 'Kick In'", localEpochMs (2026, 3, 1, 14, 5, 9, c.ms), 5123)),
                   c.expected);
    }
    EXPECT_EQ (utf8 (bw::DiagLog::formatLine ("STOP slot=-1", localEpochMs (2025, 12, 31, 23, 59, 59, 7), 1)),
               "2025-12-31 23:59:59.007 [pid 1] STOP slot=-1\n");
}

TEST (LogLine, GermanTrackNameIsWrittenAsUtf8Bytes)
{
    const auto message = juce::String::fromUTF8 ("NAME 'Bl\xc3\xa4ser'");
    const auto line = bw::DiagLog::formatLine (message, localEpochMs (2026, 3, 1, 14, 5, 9, 3), 77);
    EXPECT_EQ (std::string (line.toRawUTF8()), "2026-03-01 14:05:09.003 [pid 77] NAME 'Bl\xc3\xa4ser'\n");

    bw::DiagLog::write (message);
    const auto bytes = bw::test::readBytes (bw::test::logFile());
    // Searched for rather than compared whole, since earlier lines may still be in the file. The
    // leading bracket and the final line feed pin the message to both ends of its line.
    EXPECT_NE (bytes.find ("] NAME 'Bl\xc3\xa4ser'\n"), std::string::npos) << bytes;
}

TEST (LogLine, ControlCharactersInAMessageAreWrittenAsVisibleEscapes)
{
    // Track and peer names come from the host and from other processes; a line feed in one must
    // not start a line that looks like the log's own.
    const struct
    {
        const char* message;
        // Without the prefix and the final line feed. A doubled backslash here is one backslash in
        // the log, so an escaped line feed is two visible characters.
        const char* written;
    } cases[] = {
        { "NAME 'Kick\n2026-03-01 14:05:09.042 [pid 1] STOP slot=0'",
          "NAME 'Kick\\n2026-03-01 14:05:09.042 [pid 1] STOP slot=0'" },
        { "NAME 'a\rb\tc'", "NAME 'a\\rb\\tc'" },
        { "NAME 'bell\x07 esc\x1b[2J del\x7f'", "NAME 'bell\\x07 esc\\x1b[2J del\\x7f'" },
        { "NAME 'back\\slash'", "NAME 'back\\\\slash'" },
        { "NAME 'next line\xc2\x85 separator\xe2\x80\xa8 paragraph\xe2\x80\xa9'",
          "NAME 'next line\\u0085 separator\\u2028 paragraph\\u2029'" },
        { "TICK slot=0 role=T peersFrisch=2 peerNamen=[Bass,Kick\nIn] q=Standard",
          "TICK slot=0 role=T peersFrisch=2 peerNamen=[Bass,Kick\\nIn] q=Standard" },
        { "NAME 'Bl\xc3\xa4ser \xe2\x80\x93 Gitarre'", "NAME 'Bl\xc3\xa4ser \xe2\x80\x93 Gitarre'" },
        { "peerNamen=[Bass\xff\xfe,a\x80z]", "peerNamen=[Bass\\xff\\xfe,a\\x80z]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto message = juce::String::fromUTF8 (c.message, (int) std::strlen (c.message));
        // Skips the 23 characters of the timestamp and the space after it, because time 0 reads
        // differently in each time zone.
        EXPECT_EQ (utf8 (bw::DiagLog::formatLine (message, 0, 1)).substr (24),
                   std::string ("[pid 1] ") + c.written + "\n");
    }

    const auto file = bw::test::logFile();
    // Starts from no file, so the count below sees this message alone; an unescaped line feed in
    // it would make the count 2.
    file.deleteFile();
    bw::DiagLog::write (juce::String::fromUTF8 ("NAME 'Kick\n2026-03-01 14:05:09.042 [pid 1] STOP slot=0'"));
    const auto bytes = bw::test::readBytes (file);
    EXPECT_EQ (std::count (bytes.begin(), bytes.end(), '\n'), 1) << bytes;
}

TEST (LogLine, EveryCallAppendsOneLineEndedByALineFeed)
{
    const auto file = bw::test::logFile();
    // Stops before anything is deleted if the helper and the logger disagree on the path.
    ASSERT_EQ (file.getFullPathName(), bw::DiagLog::logFile().getFullPathName());
    file.deleteFile();
    bw::DiagLog::write ("START v1.1.1 format=VST3 bus=shm busErr=- slot=0");
    bw::DiagLog::write ("STOP slot=0");

    const auto bytes = bw::test::readBytes (file);
    const std::regex line (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[pid (\d+)\] ([^\n]*)\n)");
    auto next = std::sregex_iterator (bytes.begin(), bytes.end(), line);
    std::vector<std::string> messages;
    size_t covered = 0;
    for (; next != std::sregex_iterator(); ++next)
    {
        // The iterator skips text that doesn't match, so each match must begin where the last
        // ended: after one ending at byte 80, a start at 85 means five stray bytes. The size check
        // after the loop catches a stray tail.
        EXPECT_EQ ((size_t) next->position(), covered) << "gap before " << next->str();
        EXPECT_EQ ((*next)[1].str(), std::to_string (getpid()));
        messages.push_back ((*next)[2].str());
        covered = (size_t) (next->position() + next->length());
    }
    EXPECT_EQ (covered, bytes.size());
    const std::vector<std::string> expected{ "START v1.1.1 format=VST3 bus=shm busErr=- slot=0", "STOP slot=0" };
    EXPECT_EQ (messages, expected);
    // The pattern's message part would accept a carriage return, so it is ruled out separately.
    EXPECT_EQ (bytes.find ('\r'), std::string::npos);
}

TEST (LogLine, LogPathThatIsAFolderLosesTheLineSilently)
{
    const auto path = bw::test::logFile();
    // A log file left by an earlier test would keep the folder from being created.
    path.deleteFile();
    ASSERT_TRUE (path.createDirectory());
    bw::DiagLog::write ("NAME 'Kick'");
    bw::DiagLog::write ("NAME 'Snare'");
    EXPECT_TRUE (path.isDirectory());
    EXPECT_EQ (path.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // Frees the path so that later tests in this process can log again.
    path.deleteRecursively();
}
} // namespace
