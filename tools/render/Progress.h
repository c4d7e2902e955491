#pragma once

#include <juce_core/juce_core.h>

namespace bw::render
{
// A one-line progress bar on standard error, redrawn in place. Drawn only when both standard
// output and standard error are terminals, so logs and pipes never get carriage-return noise.
class Progress
{
public:
    Progress (bool wanted, juce::int64 totalSamples, double sampleRate);
    ~Progress();

    void update (juce::int64 doneSamples);
    void finish();

private:
    void draw (juce::int64 doneSamples);

    bool enabled = false;
    bool finished = false;
    juce::int64 total = 1;
    double rate = 48000.0;
    juce::uint32 lastDrawMs = 0;
};
} // namespace bw::render
