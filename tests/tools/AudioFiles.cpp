/*
 * Makes the audio files that tests feed to other code, then loads and measures results. Ordinary
 * files go out through JUCE or libsndfile; damaged ones come from patching or cutting a finished
 * file, or from writing an AIFF header by hand with values that need not match its data. Reading
 * back goes through libsndfile, which gives a buffer that the band energy and difference
 * measurements take. Nothing is shared between calls except the files themselves, and file
 * operations report failure in their result instead of throwing.
 */
#include "tests/tools/AudioFiles.h"

#include <juce_dsp/juce_dsp.h>

#include <sndfile.h>

#include <cmath>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bw::test
{
namespace
{
bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                 double sampleRate, int bits)
{
    // A JUCE output stream opens an existing file at its end, so an old file left here would keep
    // its bytes in front of the new ones.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it exists, so the pointer lets go only after the null check;
    // a failed creation still frees the stream here.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, audio, sampleRate, bits);
}

bool writeAiff (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::AiffAudioFormat aiff;
    return writeAudio (aiff, file, audio, sampleRate, bits);
}

// The offset counts from the first byte of the chunk's id: 4 is its size field, 8 the start of its
// body. The first match of the four id bytes anywhere in the file is taken, without walking the
// chunks. A patch that would run past the end is refused, so the file keeps its length.
bool patchChunk (const juce::File& file, const char* chunkId, int offset, juce::uint32 value, bool bigEndian)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto* data = static_cast<const char*> (bytes.getData());
    const std::string_view all (data, bytes.getSize());
    const auto at = all.find (std::string_view (chunkId, 4));
    if (at == std::string_view::npos || at + (size_t) offset + 4 > bytes.getSize())
        return false;
    const auto stored =
        bigEndian ? juce::ByteOrder::swapIfLittleEndian (value) : juce::ByteOrder::swapIfBigEndian (value);
    bytes.copyFrom (&stored, (int) (at + (size_t) offset), 4);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool cutFile (const juce::File& file, juce::int64 newSize)
{
    // A size beyond the present end lengthens the file with zero bytes.
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) newSize) == 0;
}

// Builds the big-endian 80-bit float that AIFF uses for its sample rate. For 48000, frexp gives
// 0.732421875 and exponent 16, so the exponent field is 16 - 1 + 16383 = 0x400e and the bytes are
// 40 0e bb 80, then six zeros.
std::array<juce::uint8, 10> extended80 (long double value, Extended80 kind)
{
    std::array<juce::uint8, 10> bytes{};
    juce::uint16 signAndExponent = 0;
    juce::uint64 mantissa = 0;
    if (kind != Extended80::finite)
    {
        // Infinity and NaN share the all-ones exponent and differ in the mantissa; the value
        // passed in is ignored for both.
        signAndExponent = 0x7fff;
        mantissa = kind == Extended80::nan ? 0xc000000000000000ull : 0x8000000000000000ull;
    }
    else if (value != 0.0L)
    {
        int exponent = 0;
        const long double fraction = std::frexp (std::abs (value), &exponent); // in [0.5, 1)
        signAndExponent = (juce::uint16) ((value < 0.0L ? 0x8000 : 0) | (exponent - 1 + 16383));
        // Unlike a double, this format stores the leading one. A fraction of at least 0.5 times
        // 2^64 sets that top bit, and one below 1 still fits 64 bits.
        mantissa = (juce::uint64) std::ldexp (fraction, 64);
    }
    bytes[0] = (juce::uint8) (signAndExponent >> 8);
    bytes[1] = (juce::uint8) signAndExponent;
    for (int i = 0; i < 8; ++i)
        bytes[(size_t) (2 + i)] = (juce::uint8) (mantissa >> (56 - 8 * i));
    return bytes;
}

bool writeForgedAiff (const juce::File& file, const AiffHeader& header)
{
    juce::MemoryOutputStream out;
    auto chunk = [&out] (const char* id, int size)
    {
        out.write (id, 4);
        out.writeIntBigEndian (size);
    };
    chunk ("FORM", 0); // patched below
    out.write ("AIFF", 4);
    // 18 is 2 bytes of channels, 4 of frames, 2 of bits and 10 of rate.
    chunk ("COMM", 18);
    out.writeShortBigEndian ((short) header.channels);
    out.writeIntBigEndian ((int) header.frames);
    out.writeShortBigEndian ((short) header.bitsPerSample);
    out.write (header.rate.data(), header.rate.size());
    // A negative count leaves the sound chunk out altogether, while 0 writes one with no samples
    // in it.
    if (header.ssndBytes >= 0)
    {
        chunk ("SSND", header.ssndBytes + 8);
        out.writeIntBigEndian (0); // offset
        out.writeIntBigEndian (0); // block size
        for (int i = 0; i < header.ssndBytes; ++i)
            out.writeByte ((char) (i * 7));
    }
    juce::MemoryBlock bytes = out.getMemoryBlock();
    // The form size leaves out its own 8-byte header: with 100 sound bytes the file has 154 bytes
    // and the field says 146.
    const auto formSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) (bytes.getSize() - 8));
    bytes.copyFrom (&formSize, 4, 4);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeSoundFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int format)
{
    SF_INFO info{};
    info.samplerate = (int) sampleRate;
    info.channels = audio.getNumChannels();
    info.format = format;
    SNDFILE* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (out == nullptr)
        return false;
    // libsndfile wants interleaved frames: in stereo, channel 1 of frame 3 sits at index 7.
    std::vector<float> frames ((size_t) audio.getNumSamples() * (size_t) info.channels);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            frames[(size_t) i * (size_t) info.channels + (size_t) ch] = audio.getSample (ch, i);
    const bool written = sf_writef_float (out, frames.data(), audio.getNumSamples()) == audio.getNumSamples();
    // Closing comes first in the condition so that the file is closed after a short write too.
    return sf_close (out) == 0 && written;
}

LoadedAudio readAudio (const juce::File& file)
{
    LoadedAudio loaded;
    SF_INFO info{};
    SNDFILE* in = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (in == nullptr)
        return loaded;
    // Float files are read as they are: the tests compare samples beyond full scale too.
    std::vector<float> frames ((size_t) info.frames * (size_t) info.channels);
    const auto read = sf_readf_float (in, frames.data(), info.frames);
    sf_close (in);
    loaded.audio.setSize (info.channels, (int) info.frames);
    for (int i = 0; i < (int) info.frames; ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            loaded.audio.setSample (ch, i, frames[(size_t) i * (size_t) info.channels + (size_t) ch]);
    loaded.sampleRate = info.samplerate;
    // The buffer is sized by the header's frame count; if fewer frames could be read, the rest
    // stays silent and ok is false.
    loaded.ok = read == info.frames;
    return loaded;
}

// Sums the power of half-overlapping Hann windows over the bins from loHz up to, but not
// including, hiHz, so adjoining bands never share a bin. At 48 kHz a bin is about 11.7 Hz wide.
// The sum is not divided by the number of windows, so compare only stretches of equal length. A
// tail that fills no window is ignored.
double bandEnergyDb (const juce::AudioBuffer<float>& audio, double sampleRate, double loHz, double hiHz,
                     int startSample, int endSample)
{
    constexpr int order = 12, size = 1 << order, hop = size / 2;
    juce::dsp::FFT fft (order);
    std::vector<float> work ((size_t) (2 * size));
    const int channels = audio.getNumChannels();
    double energy = 0.0;
    for (int start = startSample; start + size <= endSample; start += hop)
    {
        // The transform works in place and leaves its output here, so the second half must be
        // cleared before each window.
        std::fill (work.begin(), work.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            float mid = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                mid += audio.getSample (ch, start + i);
            const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
            work[(size_t) i] = (float) (w * mid / channels);
        }
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        for (int k = 0; k <= size / 2; ++k)
        {
            const double hz = k * sampleRate / size;
            if (hz >= loHz && hz < hiHz)
                energy += (double) work[(size_t) k] * work[(size_t) k];
        }
    }
    // The small term keeps silence, or a range shorter than one window, at -300 dB instead of
    // minus infinity.
    return 10.0 * std::log10 (energy + 1.0e-30);
}

// A positive shift means that a runs late: with 100, a's sample 100 is compared with b's sample 0.
// Only the overlap counts, and no overlap gives 0. b needs at least as many channels as a.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int shift)
{
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = juce::jmax (0, shift); i < a.getNumSamples() && i - shift < b.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i - shift)));
    return worst;
}

// The same arguments give the same samples, since the noise comes from the seed alone. Each
// channel has its own tones (110 and 1250 Hz, then 150 and 1550 Hz), so swapped channels show up,
// and the sum stays within about 0.45.
juce::AudioBuffer<float> testSignal (int numChannels, int numSamples, double sampleRate, int seed)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double tones = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 40.0 * ch) * t) +
                                 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (1250.0 + 300.0 * ch) * t);
            audio.setSample (ch, i, (float) (tones + 0.15 * (random.nextFloat() * 2.0f - 1.0f)));
        }
    return audio;
}
} // namespace bw::test
