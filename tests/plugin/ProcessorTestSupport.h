#pragma once

#include "plugin/PluginProcessor.h"
#include "support/HostParameters.h"
#include "support/ManualClock.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace bw::test
{
using bw::support::ManualClock;

// A processor reading the simulated clock from the first tick on. The constructor has already
// read the real counter for its schedules, so the status line and the slot retry count from
// startMs.
inline void useSimulatedClock (BandwardenAudioProcessor& processor, juce::uint32 startMs)
{
    ManualClock::nowMs = startMs;
    processor.setMillisecondClock (&ManualClock::read);
    processor.restartHousekeepingAt (startMs);
}

inline juce::RangedAudioParameter& parameter (BandwardenAudioProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *p;
}

using bw::support::setParam;

inline float real (BandwardenAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// All thirteen real values by ID, for comparing whole parameter sets.
inline std::map<std::string, float> realValues (BandwardenAudioProcessor& processor)
{
    std::map<std::string, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->paramID.toStdString()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// Log lines written after a mark, so a test only sees its own lines even when several tests
// share one process and one log.
class LogWatch
{
public:
    LogWatch() : start (logLines().size()) {}

    juce::StringArray newLines() const
    {
        auto lines = logLines();
        lines.removeRange (0, start);
        return lines;
    }

    // Messages after the "[pid N] " prefix that begin with the given text.
    juce::StringArray messagesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray found;
        for (const auto& line : newLines())
        {
            const auto message = line.fromFirstOccurrenceOf ("] ", false, false);
            if (message.startsWith (prefix))
                found.add (message);
        }
        return found;
    }

private:
    int start;
};

// Counts what a host hears from a processor: value changes per parameter index and gestures.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++valueChanges[index];
        ++totalValueChanges;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    std::map<int, int> valueChanges;
    int totalValueChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
};

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace bw::test
