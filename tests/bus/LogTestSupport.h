#pragma once

#include "tests/bus/ChildDriver.h"
#include "tests/support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <string>

namespace bw::test
{
// A HOME of its own inside this test's HOME, for a child process whose first log line must meet
// a prepared log file.
inline juce::File freshHome (const juce::String& tag)
{
    auto home = homeFolder().getChildFile ("home-" + tag);
    home.deleteRecursively();
    home.createDirectory();
    return home;
}

// Where the log lives under a given HOME on Linux (XDG_CONFIG_HOME unset).
inline juce::File logFileUnder (const juce::File& home)
{
    return home.getChildFile (".config/Logs/Kolvane/Bandwarden.log");
}

// A child process whose HOME is the given folder, so that its log goes there.
inline ChildDriver::Environment withHome (const juce::File& home)
{
    return { { "HOME", home.getFullPathName().toStdString() }, { "XDG_CONFIG_HOME", std::nullopt } };
}

// Numbered log lines of varying length, cut to exactly the given size and ending in a line feed.
inline std::string oldLines (size_t size)
{
    std::string text;
    for (int n = 0; text.size() < size; ++n)
        text += "2026-02-01 10:00:00.000 [pid 1] OLD " + std::to_string (n) + " " +
                std::string ((size_t) (n % 97), 'o') + "\n";
    text.resize (size);
    text.back() = '\n';
    return text;
}

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (bytes.data(), bytes.size());
}
} // namespace bw::test
