// Hosts run at rates far from the usual 44.1 to 96 kHz (8 kHz telephony sessions, 384 kHz
// mastering), and a broken host may announce no usable rate at all (the engine then assumes
// 48 kHz). Two colliding instances must still give finite audio with the reported latency, and
// the quieter one must give way in a low band.
#include "tests/plugin/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double lowBandLevel (const juce::AudioBuffer<float>& buffer, int from)
{
    double sum = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    return sum / (double) std::max (1, buffer.getNumSamples() - from);
}
} // namespace

TEST (SampleRateRange, OddRatesGiveFiniteAudioAndStillDuck)
{
    for (const double rate : { 8000.0, 22050.0, 192000.0, 384000.0, 768000.0, 0.0, -48000.0, std::nan (""), HUGE_VAL })
    {
        SCOPED_TRACE (rate);
        BandwardenAudioProcessor loud, quiet;
        for (auto* p : { &loud, &quiet })
            p->prepareToPlay (rate, 256);

        const double shownRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
        const int blocks = (int) std::ceil (shownRate * 1.5 / 256.0);
        juce::AudioBuffer<float> loudBuffer (2, 256), quietBuffer (2, 256), quietAll (2, blocks * 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i)
            {
                const float v = (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 60.0 / shownRate;
                for (int ch = 0; ch < 2; ++ch)
                {
                    loudBuffer.setSample (ch, i, 0.9f * v);
                    quietBuffer.setSample (ch, i, 0.3f * v);
                }
            }
            loud.processBlock (loudBuffer, midi);
            quiet.processBlock (quietBuffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    finite = finite && std::isfinite (quietBuffer.getSample (ch, i)) &&
                             std::isfinite (loudBuffer.getSample (ch, i));
                    quietAll.setSample (ch, b * 256 + i, quietBuffer.getSample (ch, i));
                }
        }
        EXPECT_TRUE (finite);
        EXPECT_EQ (quiet.getLatencySamples(), 2048);
        // The quiet track's input power is 0.3² / 2; carved, its second half is clearly below.
        EXPECT_LT (lowBandLevel (quietAll, quietAll.getNumSamples() / 2), 0.8 * 0.045);
    }
}
