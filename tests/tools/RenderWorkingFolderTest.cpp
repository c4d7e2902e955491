// The renderer is started in a working folder, and with a HOME, whose names may hold bytes that
// are no UTF-8. A relative output folder lies in exactly that working folder, and the plug-in the
// renderer loads logs into exactly that HOME.
#include "tests/support/HostileNames.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isFile (const std::string& path)
{
    struct stat info = {};
    return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

// The test process works in another folder while alive; the renderer it starts inherits it.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder (const std::string& path)
    {
        char buffer[PATH_MAX];
        if (getcwd (buffer, sizeof (buffer)) != nullptr)
            previous = buffer;
        entered = chdir (path.c_str()) == 0;
    }
    ~ScopedWorkingFolder()
    {
        // Back to where the test process was; nothing is left to do when that fails.
        if (entered && chdir (previous.c_str()) != 0)
            previous.clear();
    }

    ScopedWorkingFolder (const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator= (const ScopedWorkingFolder&) = delete;

    bool entered = false;

private:
    std::string previous;
};
} // namespace

TEST (RenderWorkingFolder, AFolderAndAHomeNamedWithBytesThatAreNoUtf8HoldWhatTheRunWrites)
{
    int n = 0;
    for (const auto& name : bw::test::hostileNames())
    {
        SCOPED_TRACE (name.what);
        const auto work =
            bw::test::homeFolder().getFullPathName().toStdString() + "/cwd " + std::to_string (n++) + " " + name.bytes;
        const auto home = work + "/" + name.bytes;
        ASSERT_EQ (mkdir (work.c_str(), 0700), 0);
        ASSERT_EQ (mkdir (home.c_str(), 0700), 0);

        bw::test::ToolRun run;
        {
            const ScopedWorkingFolder inside (work);
            ASSERT_TRUE (inside.entered);
            run = bw::test::runTool (bw::test::homeFolder().getChildFile ("tool-logs"),
                                     { "--demo", "--demo-seconds", "1", "--quiet", "--out", "out" },
                                     { "HOME=" + bw::test::textOf (home) });
        }
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (isFile (work + "/out/mix-processed.wav"));
        EXPECT_TRUE (isFile (home + "/.config/Logs/Kolvane/Bandwarden.log"));

        std::error_code error;
        std::filesystem::remove_all (work, error);
    }
}
