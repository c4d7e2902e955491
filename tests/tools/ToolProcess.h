#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

namespace bw::test
{
// The renderer run as a separate process, as a user runs it from a shell: with its own HOME (so
// the plug-in's log lands in a temporary folder) and, unless a test names one, the test process's
// private bus name, so nothing ever reaches the default bus. Standard output and error go to
// files, so they are not terminals and the renderer must not draw its progress bar.
struct ToolRun
{
    int exitCode = -1;
    pid_t pid = -1;
    juce::String out;
    juce::String err;

    juce::StringArray errLines() const;
};

class ToolProcess
{
public:
    // env: extra "NAME=value" entries that replace inherited ones.
    explicit ToolProcess (const juce::File& workFolder, juce::StringArray env = {});
    ~ToolProcess();

    // Caps the renderer's address space (ulimit -v), so a run that would take gigabytes fails
    // at once instead of pushing the machine into swap. Before start().
    void limitAddressSpace (juce::int64 bytes) { addressSpaceLimit = bytes; }

    bool start (const juce::StringArray& args);
    ToolRun wait();
    bool signal (int signalNumber) const;
    pid_t pid() const noexcept { return child; }

private:
    juce::File folder;
    juce::StringArray extraEnv;
    juce::File outFile, errFile;
    juce::int64 addressSpaceLimit = 0;
    pid_t child = -1;
};

// Runs the renderer to completion.
ToolRun runTool (const juce::File& workFolder, const juce::StringArray& args, juce::StringArray env = {});
} // namespace bw::test
