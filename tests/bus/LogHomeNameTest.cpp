// The log lies in the user's HOME, whose name may hold bytes that are no UTF-8: the line goes
// into the log of exactly that HOME.
#include "bus/DiagLog.h"
#include "tests/bus/LogTestSupport.h"
#include "tests/support/HostileNames.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

TEST (LogHomeName, ALineGoesIntoTheLogOfAHomeNamedWithBytesThatAreNoUtf8)
{
    // The first line of a process makes the log's folder, in the test's own HOME: later tests in
    // this process find it there.
    bw::DiagLog::write ("LogHomeName");
    int n = 0;
    for (const auto& name : bw::test::hostileNames())
    {
        SCOPED_TRACE (name.what);
        const std::string home = bw::test::homeFolder().getFullPathName().toStdString() + "/log " + name.bytes;
        ASSERT_EQ (mkdir (home.c_str(), 0700), 0);
        const bw::test::ScopedHome scoped (home);

        const auto log = bw::DiagLog::logFile();
        EXPECT_EQ (std::string (log.getFullPathName().toRawUTF8()), home + "/.config/Logs/Kolvane/Bandwarden.log");
        ASSERT_TRUE (log.getParentDirectory().createDirectory());
        const auto message = "HOME " + std::to_string (n++);
        bw::DiagLog::write (message);
        const auto bytes = bw::test::readBytes (log);
        const auto line = "] " + message + "\n";
        EXPECT_TRUE (bytes.size() > line.size() && bytes.compare (bytes.size() - line.size(), line.size(), line) == 0)
            << bytes;
    }
}
