#pragma once

#include "bench/FloorTransforms.h"
#include "plugin/PluginProcessor.h"
#include "support/HostParameters.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bw::bench
{
inline constexpr double kSampleRate = 48000.0;

inline constexpr int hopForLevel (int level) noexcept
{
    return bw::QualityEngine::fftSizeForLevel (level) / 4;
}

// A stereo test signal, looped: a few partials over pink-ish noise, different for every seed,
// so band levels and carve gains move as they do with music. 49152 samples divide into every
// block size the benchmarks use.
class SignalLoop
{
public:
    static constexpr int kLength = 49152;

    explicit SignalLoop (uint32_t seed, float gain = 1.0f);

    // Copies the next block into the buffer, as a host hands the plug-in fresh input.
    void fill (juce::AudioBuffer<float>& buffer) noexcept;

    const float* left() const noexcept { return leftSignal.data(); }
    const float* right() const noexcept { return rightSignal.data(); }

private:
    std::vector<float> leftSignal, rightSignal;
    int position = 0;
};

using bw::support::setParam;

// A processor prepared at the given level, at 48 kHz, running measured transform plans.
std::unique_ptr<BandwardenAudioProcessor> makeProcessor (int level, int blockSize);

// Runs the processor over the given amount of audio, untimed, so levels and gains have settled.
void settle (BandwardenAudioProcessor& processor, SignalLoop& signal, juce::AudioBuffer<float>& buffer, double seconds);
} // namespace bw::bench
