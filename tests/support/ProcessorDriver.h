/*
 * Fills audio buffers with a continuous sine tone and measures a channel's RMS level, for tests
 * that run audio through the plugin.
 */
#pragma once

#include "plugin/PluginProcessor.h"
#include "support/HostParameters.h"

#include <cmath>

namespace bw::test
{
using bw::support::setParam;

// A sine generator that keeps its phase across blocks.
struct Sine
{
    double frequencyHz = 100.0;
    float amplitude = 0.5f;
    double sampleRate = 48000.0;
    double phase = 0.0;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (amplitude * std::sin (phase));
            // After the last sample the phase already belongs to the next block, so consecutive
            // calls join without a jump. With the default values one period spans 480 samples.
            phase += step;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, v);
        }
    }
};

inline double rms (const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
}
} // namespace bw::test
