#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace bw::test
{
// WAV files as the tests hand them to the renderer and read its results back.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32);

bool writeAiff (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16);

// Headers that lie, for the reader's checks: writes a 32-bit value at offset bytes from the start
// of the first chunk with that four-letter id ("data", "SSND", "COMM"), in the byte order of the
// format; and cuts a file to a size.
bool patchChunk (const juce::File& file, const char* chunkId, int offset, juce::uint32 value, bool bigEndian);
bool cutFile (const juce::File& file, juce::int64 newSize);

struct LoadedAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    bool ok = false;
};
LoadedAudio readAudio (const juce::File& file);

// Energy of the mid signal (L+R)/2 between loHz and hiHz, summed over Hann-windowed FFT frames
// that lie within [startSample, endSample), in dB.
double bandEnergyDb (const juce::AudioBuffer<float>& audio, double sampleRate, double loHz, double hiHz,
                     int startSample, int endSample);

// Largest sample difference over all channels; the buffers must have the same shape.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int shift = 0);

// A broadband stereo test signal: noise plus two tones, different per channel.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate, int seed);
} // namespace bw::test
