#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace bw::test
{
// Every test process runs with its own HOME (a fresh temporary folder) and its own bus object
// (KLVN_BW_BUS = /bwt-<pid>-<n>), set up by the test main before anything opens the bus or the
// log, and removed again at exit. Tests never see the user's folders or the default bus.
const juce::File& homeFolder();
const std::string& busName();

// A fresh, unique bus object name for tests that open a bus of their own; unlinked at exit.
std::string uniqueBusName (const char* tag);

// The log file of this test process.
juce::File logFile();
juce::StringArray logLines();
} // namespace bw::test
