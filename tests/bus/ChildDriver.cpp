/*
 * Runs a helper program with its stdin and stdout on pipes and exchanges lines of text with it.
 * The constructor sets up the pipes and spawns the program, send writes commands, and readLine
 * gathers output until a whole line is there. finish and the destructor both collect the exit
 * through reap, which remembers the result. Waiting for an answer or an exit is bounded by a
 * steady-clock deadline. If the pipes cannot be made, pid and both descriptors stay -1, and later
 * calls send nothing and report failure.
 */
#include "tests/bus/ChildDriver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace bw::test
{
namespace
{
using Clock = std::chrono::steady_clock;

int msLeft (Clock::time_point deadline)
{
    // The cast drops fractions, so 0.6 ms left counts as 0 and the caller treats the deadline as
    // reached.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? (int) left : 0;
}

std::vector<std::string> environmentWith (const ChildDriver::Environment& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('='));
        bool replaced = false;
        // Whole names are compared, so a change to HOME leaves an entry such as HOMEPAGE=x alone.
        for (const auto& change : changes)
            replaced = replaced || change.first == name;
        if (! replaced)
            result.push_back (text);
    }
    // An entry with std::nullopt was filtered out above and is not added back here, which is what
    // removes it.
    for (const auto& change : changes)
        if (change.second.has_value())
            result.push_back (change.first + "=" + *change.second);
    return result;
}
} // namespace

ChildDriver::ChildDriver (const Environment& changes)
{
    // A child that died must fail the test through its missing answer, not kill the test
    // process with SIGPIPE on the next command.
    std::signal (SIGPIPE, SIG_IGN);

    // Close-on-exec everywhere, so a later child does not inherit this child's pipe ends (it
    // would keep this child's stdin open after the destructor closed it).
    int in[2], out[2];
    if (pipe2 (in, O_CLOEXEC) != 0)
        return;
    if (pipe2 (out, O_CLOEXEC) != 0)
    {
        // The destructor only closes descriptors stored in the members, and these are not stored
        // yet.
        close (in[0]);
        close (in[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The copies made by dup2 do not carry close-on-exec, so the child keeps exactly these two
    // ends.
    posix_spawn_file_actions_adddup2 (&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);

    auto envText = environmentWith (changes);
    std::vector<char*> envp;
    // envp points into the strings of envText, which must stay unchanged until the spawn is done.
    for (auto& e : envText)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    std::string program = BW_TEST_CHILD;
    char* argv[] = { program.data(), nullptr };

    pid_t child = -1;
    if (posix_spawn (&child, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        pid = child;
    posix_spawn_file_actions_destroy (&actions);

    // If out[1] stayed open here, a dead child would never show as end of file in readLine.
    close (in[0]);
    close (out[1]);
    toChild = in[1];
    fromChild = out[0];
}

ChildDriver::~ChildDriver()
{
    if (toChild >= 0)
        close (toChild);
    // After a successful finish, reap returns true at once, so no signal goes to a pid that may
    // have been reused.
    if (pid > 0 && ! reap (3000))
    {
        kill (pid, SIGKILL);
        reap (3000);
    }
    if (fromChild >= 0)
        close (fromChild);
}

void ChildDriver::send (const std::string& command)
{
    const auto text = command + "\n";
    size_t done = 0;
    while (toChild >= 0 && done < text.size())
    {
        const auto n = ::write (toChild, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += (size_t) n;
    }
}

std::optional<std::string> ChildDriver::readLine (int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // One read can bring "ok\ndo": "ok" is returned and "do" waits in pending for the next
        // call. A buffered line is returned even when the timeout is 0.
        const auto end = pending.find ('\n');
        if (end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }
        if (fromChild < 0)
            return std::nullopt;
        pollfd p{ fromChild, POLLIN, 0 };
        const int ready = poll (&p, 1, msLeft (deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const auto n = ::read (fromChild, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        pending.append (buffer, (size_t) n);
    }
}

std::string ChildDriver::ask (const std::string& command, int timeoutMs)
{
    send (command);
    return readLine (timeoutMs).value_or ("<no answer>");
}

bool ChildDriver::finish (int timeoutMs)
{
    send ("exit");
    if (toChild >= 0)
    {
        close (toChild);
        toChild = -1;
    }
    // The status is decoded only after a successful reap; a child ended by a signal fails
    // WIFEXITED.
    return pid > 0 && reap (timeoutMs) && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0;
}

bool ChildDriver::reap (int timeoutMs)
{
    if (reaped)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        int status = 0;
        const auto result = waitpid (pid, &status, WNOHANG);
        if (result == pid)
        {
            reaped = true;
            exitStatus = status;
            return true;
        }
        if (result < 0 && errno != EINTR)
            return false;
        // Checked after waitpid, so even a timeout of 0 looks at the child once.
        if (msLeft (deadline) == 0)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
} // namespace bw::test
