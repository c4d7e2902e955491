#pragma once

#include "common/EscapedText.h"

#include <juce_core/juce_core.h>

namespace bw::render
{
// One exit code per class of failure, so a script can tell a bad stem from a broken build.
enum class Exit : int
{
    ok = 0,
    internal = 1,
    usage = 2,
    inputUnreadable = 3,
    inputNotAudio = 4,
    sampleRateMismatch = 5,
    tooManyStems = 6,
    outputNotWritable = 7,
    pluginNotLoadable = 8,
    interrupted = 130, // the shell's convention for a run ended by Ctrl-C
};

// A failure as the renderer reports it: one line on standard error that names what it is about
// (a file, a folder, an option) and why.
struct Failure
{
    Exit code = Exit::ok;
    juce::String subject;
    juce::String reason;

    explicit operator bool() const noexcept { return code != Exit::ok; }

    juce::String line() const
    {
        // A path or a name may hold a line feed, and operating-system and JUCE error texts
        // sometimes span lines: escaped as in the log, the message stays one line.
        auto text = "bandwarden-render: " + (subject.isNotEmpty() ? subject + ": " : juce::String()) + reason;
        return bw::escapedText (text.trimEnd());
    }
};

inline Failure fail (Exit code, const juce::String& subject, const juce::String& reason)
{
    return { code, subject, reason };
}
} // namespace bw::render
