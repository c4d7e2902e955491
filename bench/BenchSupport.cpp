#include "bench/BenchSupport.h"

#include "engine/FftPlanner.h"

#include <cmath>

namespace bw::bench
{
SignalLoop::SignalLoop (uint32_t seed, float gain) : leftSignal (kLength), rightSignal (kLength)
{
    uint32_t state = seed * 2654435761u + 12345u;
    const auto uniform = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // The shift drops the low bits, which repeat soonest in a generator that wraps at 2^32;
        // the 24 bits left fit a float exactly and map to -1 up to just under 1.
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    };

    // Three partials at seed-dependent frequencies, and noise through a one-pole low-pass whose
    // corner also depends on the seed, so every track has its own spectral shape.
    double partialHz[3], partialAmp[3];
    for (int p = 0; p < 3; ++p)
    {
        // Even over eight octaves, 50 to 12800 Hz: a draw of 0 gives 50 * 2^4 = 800 Hz.
        partialHz[p] = 50.0 * std::pow (2.0, 8.0 * (0.5 + 0.5 * uniform()));
        partialAmp[p] = 0.05 + 0.1 * (0.5 + 0.5 * uniform());
    }
    const float pole = 0.5f + 0.45f * (0.5f + 0.5f * uniform());
    const float noiseAmp = 0.1f + 0.2f * (0.5f + 0.5f * uniform());
    float lowL = 0.0f, lowR = 0.0f;
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < kLength; ++i)
    {
        double tone = 0.0;
        for (int p = 0; p < 3; ++p)
            tone += partialAmp[p] * std::sin (twoPi * partialHz[p] * i / kSampleRate);
        lowL = pole * lowL + (1.0f - pole) * uniform();
        lowR = pole * lowR + (1.0f - pole) * uniform();
        leftSignal[(size_t) i] = gain * ((float) tone + noiseAmp * lowL * 3.0f);
        rightSignal[(size_t) i] = gain * ((float) tone * 0.9f + noiseAmp * lowR * 3.0f);
    }
}

void SignalLoop::fill (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    float* l = buffer.getWritePointer (0);
    float* r = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int done = 0; done < n;)
    {
        // Stops at the loop's end: from position 49000, a block of 512 takes 152 samples, wraps to
        // 0, then takes 360.
        const int run = std::min (n - done, kLength - position);
        std::copy_n (leftSignal.data() + position, run, l + done);
        if (r != nullptr)
            std::copy_n (rightSignal.data() + position, run, r + done);
        done += run;
        position = (position + run) % kLength;
    }
}

std::unique_ptr<BandwardenAudioProcessor> makeProcessor (int level, int blockSize)
{
    auto processor = std::make_unique<BandwardenAudioProcessor>();
    setParam (*processor, "quality", (float) level);
    processor->prepareToPlay (kSampleRate, blockSize);
    // The steady state is timed: the plans an instance runs once its planner is done (measured by
    // the first processor, then taken from the wisdom in memory).
    bw::FftPlanner::get().measureNow();
    return processor;
}

void settle (BandwardenAudioProcessor& processor, SignalLoop& signal, juce::AudioBuffer<float>& buffer, double seconds)
{
    juce::MidiBuffer midi;
    // Rounded down plus one, so at least the requested time runs: 1 s in blocks of 128 gives 376.
    const int blocks = (int) (seconds * kSampleRate / buffer.getNumSamples()) + 1;
    for (int b = 0; b < blocks; ++b)
    {
        signal.fill (buffer);
        processor.processBlock (buffer, midi);
    }
}
} // namespace bw::bench
