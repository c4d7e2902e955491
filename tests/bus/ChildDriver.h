#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bw::test
{
// One bw_test_child process, driven over its stdin and stdout one line at a time. It inherits
// this test's environment (its HOME and its bus name) except for the variables given: a value
// replaces the variable, std::nullopt removes it.
class ChildDriver
{
public:
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit ChildDriver (const Environment& changes = {});
    // Ends the child: closes its stdin, waits briefly, kills it (by its pid) if it still runs.
    ~ChildDriver();

    ChildDriver (const ChildDriver&) = delete;
    ChildDriver& operator= (const ChildDriver&) = delete;

    bool started() const { return pid > 0; }

    // Sends one command and returns the answer line, or "<no answer>" when none came in time.
    std::string ask (const std::string& command, int timeoutMs = 5000);
    void send (const std::string& command);
    std::optional<std::string> readLine (int timeoutMs);

    // Sends "exit" and waits; true when the child ended normally with status 0.
    bool finish (int timeoutMs = 5000);

    pid_t processId() const { return pid; }

private:
    bool reap (int timeoutMs);

    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;
    bool reaped = false;
    int exitStatus = -1;
};
} // namespace bw::test
