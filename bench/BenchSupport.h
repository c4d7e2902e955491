#pragma once

#include "plugin/PluginProcessor.h"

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

// Sets a parameter by its real value, as a host does after converting it.
void setParam (BandwardenAudioProcessor& processor, const char* id, float realValue);

// A processor prepared at the given level, at 48 kHz.
std::unique_ptr<BandwardenAudioProcessor> makeProcessor (int level, int blockSize);

// The floor of one hop: the two forward and two inverse transforms the audio path does per hop,
// with the same backend and the same calls, on the given work buffers (2N floats each).
inline void hopTransforms (const juce::dsp::FFT& fft, std::vector<float>& left, std::vector<float>& right) noexcept
{
    fft.performRealOnlyForwardTransform (left.data(), true);
    fft.performRealOnlyForwardTransform (right.data(), true);
    fft.performRealOnlyInverseTransform (left.data());
    fft.performRealOnlyInverseTransform (right.data());
}

// Runs the processor over the given amount of audio, untimed, so levels and gains have settled.
void settle (BandwardenAudioProcessor& processor, SignalLoop& signal, juce::AudioBuffer<float>& buffer, double seconds);
} // namespace bw::bench
