// Whatever ends a run and can be caught, once or again while the run stops, it leaves no temporary
// file behind and the earlier results as they were. (SIGKILL cannot be caught; the bus test shows
// that even it leaves no bus object.)
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
juce::File freshFolder (const juce::String& name)
{
    auto folder = bw::test::homeFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// The temporary file of a result, whatever its random part; waits up to 20 s for it.
bool awaitPendingFile (const juce::File& folder, const juce::String& resultName)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (! folder.findChildFiles (juce::File::findFiles, false, "." + resultName + ".part-*").isEmpty())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return false;
}

juce::StringArray hiddenBelow (const juce::File& folder)
{
    juce::StringArray hidden;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().startsWith ("."))
            hidden.add (entry.getFile().getRelativePathFrom (folder));
    return hidden;
}

enum class Phase
{
    starting,  // the demo's originals are being written, the plug-in not yet loaded
    rendering, // the render loop runs
};

struct Ending
{
    const char* what;
    Phase phase;
    std::vector<int> signals;
    // Between two signals. Two of the same number sent back to back may arrive as one; while the
    // run starts, it takes seconds to notice the first, so a pause there finds it stopping.
    int pauseMs;
    // The exit status: 130 when the run stopped the ordinary way, 128 + the signal when it died
    // of it; a repeated signal may find the run already stopped.
    std::vector<int> exitCodes;
};

const Ending kEndings[] = {
    { "Ctrl-C twice", Phase::rendering, { SIGINT, SIGINT }, 0, { 130 } },
    { "Ctrl-C twice while starting", Phase::starting, { SIGINT, SIGINT }, 200, { 130 } },
    { "SIGTERM twice while starting", Phase::starting, { SIGTERM, SIGTERM }, 200, { 130, 128 + SIGTERM } },
    { "SIGTERM twice", Phase::rendering, { SIGTERM, SIGTERM }, 0, { 130, 128 + SIGTERM } },
    { "Ctrl-C, then SIGTERM", Phase::rendering, { SIGINT, SIGTERM }, 0, { 130, 128 + SIGTERM } },
    { "SIGHUP", Phase::rendering, { SIGHUP }, 0, { 130 } },
    { "SIGHUP while starting", Phase::starting, { SIGHUP }, 0, { 130 } },
    { "SIGQUIT", Phase::rendering, { SIGQUIT }, 0, { 130 } },
    { "SIGPIPE", Phase::rendering, { SIGPIPE }, 0, { 130 } },
    { "SIGUSR1", Phase::rendering, { SIGUSR1 }, 0, { 130 } },
    { "SIGSEGV", Phase::rendering, { SIGSEGV }, 0, { 128 + SIGSEGV } },
    { "SIGABRT while starting", Phase::starting, { SIGABRT }, 0, { 128 + SIGABRT } },
};
} // namespace

TEST (RenderInterrupt, NoEndingThatCanBeCaughtLeavesATemporaryFile)
{
    for (const auto& e : kEndings)
    {
        SCOPED_TRACE (e.what);
        const auto work = freshFolder ("ending");
        const auto out = work.getChildFile ("out");
        const auto earlier = out.getChildFile ("stems/Kick.wav");
        ASSERT_TRUE (earlier.create().wasOk() && earlier.replaceWithText ("earlier kick"));

        bw::test::ToolProcess process (work.getChildFile ("logs"));
        ASSERT_TRUE (process.start ({ "--demo", "--demo-seconds", "120", "--quiet", "--out", out.getFullPathName() }));
        const auto pending = e.phase == Phase::starting ? out.getChildFile ("originals") : out.getChildFile ("stems");
        ASSERT_TRUE (awaitPendingFile (pending, "Kick.wav"));
        for (size_t i = 0; i < e.signals.size(); ++i)
        {
            if (i > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (e.pauseMs));
            ASSERT_TRUE (process.signal (e.signals[i]));
        }

        const auto run = process.wait();
        EXPECT_NE (std::find (e.exitCodes.begin(), e.exitCodes.end(), run.exitCode), e.exitCodes.end())
            << "exit " << run.exitCode << "\n"
            << run.err;
        EXPECT_TRUE (hiddenBelow (out).isEmpty()) << hiddenBelow (out).joinIntoString (" ");
        EXPECT_EQ (earlier.loadFileAsString(), "earlier kick");
        const auto bus = "/bw-render-" + std::to_string (run.pid);
        struct stat info;
        const bool busLeft = stat (("/dev/shm" + bus).c_str(), &info) == 0;
        if (busLeft)
            shm_unlink (bus.c_str());
        EXPECT_FALSE (busLeft) << bus << " outlived the run";
    }
}
