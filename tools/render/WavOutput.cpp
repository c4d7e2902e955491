#include "tools/render/WavOutput.h"

#include "tools/render/Text.h"

namespace bw::render
{
WavOutput::WavOutput (const juce::File& target) : pending (target) {}

juce::String WavOutput::open (double sampleRate, int numChannels)
{
    juce::String error;
    auto stream = pending.open (error);
    if (stream == nullptr)
        return error;

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
    if (writer == nullptr)
        return "WAV-Schreiber lässt sich nicht anlegen"_u8;
    stream.release(); // the writer owns it now
    channels = numChannels;
    return {};
}

bool WavOutput::write (const float* const* data, int numSamples)
{
    if (writer == nullptr || numSamples <= 0)
        return writer != nullptr;
    if (! writer->writeFromFloatArrays (data, channels, numSamples))
        writeFailed = true;
    written += numSamples;
    return ! writeFailed;
}

juce::String WavOutput::close()
{
    writer.reset(); // writes the final header and closes the stream
    // The writer cannot report a failed flush (a full disk); the size of what arrived can.
    const auto expected = written * channels * (juce::int64) sizeof (float);
    if (writeFailed || pending.temp().getSize() < expected)
        return "Datei unvollständig geschrieben (Datenträger voll?)"_u8;
    return {};
}
} // namespace bw::render
