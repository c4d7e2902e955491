/*
 * Launches the renderer as a child process with a controlled environment and collects its exit
 * code and output. start() builds the environment and argument list, sends both output streams to
 * files in the work folder and spawns the child. wait() reaps it and reads those files back, while
 * signal() can reach it in between. The child's pid is the shared state: it is positive only
 * between a successful start() and the end of wait().
 */
#include "tests/tools/ToolProcess.h"

#include "tests/support/TestEnvironment.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bw::test
{
juce::StringArray ToolRun::errLines() const
{
    juce::StringArray lines;
    lines.addLines (err);
    lines.removeEmptyStrings();
    return lines;
}

ToolProcess::ToolProcess (const juce::File& workFolder, juce::StringArray env) :
    folder (workFolder), extraEnv (std::move (env))
{
    folder.createDirectory();
    outFile = folder.getNonexistentChildFile ("tool-out", ".txt");
    errFile = folder.getNonexistentChildFile ("tool-err", ".txt");
}

ToolProcess::~ToolProcess()
{
    // A child that was started but not waited for is killed and reaped here, so it neither
    // outlives the object nor stays a zombie.
    if (child > 0)
    {
        ::kill (child, SIGKILL);
        int status = 0;
        waitpid (child, &status, 0);
    }
}

bool ToolProcess::start (const juce::StringArray& args)
{
    // The first entry of a name wins: the test's own, then the isolation defaults, then the rest.
    juce::StringArray env;
    auto add = [&env] (const juce::String& entry)
    {
        // The name keeps its "=", so "HOME=" does not match an entry such as "HOMEPAGE=x".
        const auto name = entry.upToFirstOccurrenceOf ("=", true, false);
        for (const auto& present : env)
            if (present.startsWith (name))
                return;
        env.add (entry);
    };
    for (const auto& e : extraEnv)
        add (e);
    add ("HOME=" + homeFolder().getFullPathName());
    add ("KLVN_BW_BUS=" + juce::String (busName()));
    for (char** e = environ; *e != nullptr; ++e)
        add (juce::String::fromUTF8 (*e));

    std::vector<std::string> argStore, envStore;
    if (addressSpaceLimit > 0)
    {
        // The shell sets the limit and becomes the renderer: same process, same pid.
        argStore = { "/bin/sh", "-c",
                     "ulimit -v " + std::to_string (addressSpaceLimit / 1024) + " && exec \"$0\" \"$@\"" };
    }
    // After sh -c and its script, this path becomes $0 and the arguments become $@. ulimit counts
    // in KiB, so a limit of 1073741824 bytes is passed as 1048576.
    argStore.push_back (BW_RENDER_TOOL);
    for (const auto& a : args)
        argStore.push_back (a.toStdString());
    for (const auto& e : env)
        envStore.push_back (e.toStdString());
    // These arrays point into the strings above, so argStore and envStore must not change until
    // the spawn is done.
    std::vector<char*> argv, envp;
    for (auto& a : argStore)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : envStore)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int result = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (result != 0)
        child = -1;
    return result == 0;
}

ToolRun ToolProcess::wait()
{
    ToolRun run;
    run.pid = child;
    if (child > 0)
    {
        int status = 0;
        // A signal handled by the test process can interrupt the wait, which is then retried.
        while (waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Death by signal follows the shell convention: SIGKILL (9) gives 137.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // The pid may be reused once reaped, so forgetting it keeps signal() and the destructor
        // from hitting another process.
        child = -1;
    }
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

bool ToolProcess::signal (int signalNumber) const
{
    // The guard matters because kill() treats zero and negative pids as process groups or
    // broadcasts.
    return child > 0 && ::kill (child, signalNumber) == 0;
}

ToolRun runTool (const juce::File& workFolder, const juce::StringArray& args, juce::StringArray env)
{
    ToolProcess process (workFolder, std::move (env));
    // A failed spawn yields the defaults: exit code -1, pid -1 and empty output.
    if (! process.start (args))
        return {};
    return process.wait();
}
} // namespace bw::test
