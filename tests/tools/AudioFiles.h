#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>

namespace bw::test
{
// Stems as the tests hand them to the renderer; its results are read back with libsndfile, the
// library the renderer reads its stems with.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 32);

bool writeAiff (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 16);

// Headers that lie, for the reader's checks: writes a 32-bit value at offset bytes from the start
// of the first chunk with that four-letter id ("data", "SSND", "COMM"), in the byte order of the
// format; and cuts a file to a size.
bool patchChunk (const juce::File& file, const char* chunkId, int offset, juce::uint32 value, bool bigEndian);
bool cutFile (const juce::File& file, juce::int64 newSize);

// An AIFF file byte by byte, for headers no writer would produce: a COMM chunk with these fields
// (the sample rate as the ten bytes of its 80-bit extended float) and, unless ssndBytes is
// negative, an SSND chunk with that many bytes of a ramp.
struct AiffHeader
{
    int channels = 2;
    juce::uint32 frames = 100;
    int bitsPerSample = 16;
    std::array<juce::uint8, 10> rate{ 0x40, 0x0e, 0xbb, 0x80 }; // 48000
    int ssndBytes = 400;
};
bool writeForgedAiff (const juce::File& file, const AiffHeader& header);

// The ten bytes of an 80-bit extended float: a finite value, or (with kind) infinity or a NaN.
enum class Extended80
{
    finite,
    infinity,
    nan
};
std::array<juce::uint8, 10> extended80 (long double value, Extended80 kind = Extended80::finite);

// Any format libsndfile writes, as its SF_FORMAT_* major and sub format.
bool writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int format);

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
