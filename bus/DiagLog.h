#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

namespace bw::DiagLog
{
// One text file for every instance on the computer:
// <user application data>/Logs/Kolvane/Bandwarden.log.
juce::File logFile();

// Appends one line "YYYY-MM-DD HH:MM:SS.mmm [pid N] message". Never from the audio thread:
// it takes a lock and does file I/O. Errors are swallowed. The first call in a process cuts a
// log above 1 MiB down to its newest ~256 KiB. Writes only into a regular file of this user, in
// a folder of this user, and never waits long for the file lock: otherwise the line is lost.
void write (const juce::String& message);

// How a call's waits for the locks read the time and pause: the steady clock and a sleep. Waiting
// is bounded by time, so a test counts it on a clock of its own instead of timing it.
class WaitClock
{
public:
    virtual ~WaitClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void pause (std::chrono::steady_clock::duration duration) = 0;
};

// write() with its waits on the given clock.
void write (const juce::String& message, WaitClock& clock);

// The line as write() would append it for the given wall-clock time (ms since the epoch).
// The message is written as bw::escapedText writes it (control characters and bytes that are
// not UTF-8 as visible escapes), so a line is always one line of UTF-8.
juce::String formatLine (const juce::String& message, juce::int64 epochMs, int pid);

inline constexpr juce::int64 kTruncateAboveBytes = 1048576;
inline constexpr juce::int64 kKeepTailBytes = 262144;
inline constexpr const char* kTruncationMarker = "--- log gekuerzt (neueste ~256 KB behalten) ---\n";
} // namespace bw::DiagLog
