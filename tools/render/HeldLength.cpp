#include "tools/render/HeldLength.h"

#include "tools/render/Text.h"

#include <memory>

namespace bw::render
{
juce::int64 heldLength (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                        const juce::File& file)
{
    const auto claimed = reader.lengthInSamples;
    if (claimed <= 0)
        return claimed;

    // Where the sample data starts is the format's business. Its memory-mapped reader parses
    // the header the same way, and a mapping ends where the file ends, so the frames it can
    // map are the frames the file holds. Mapping only reserves addresses; nothing is read.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (format->getFormatName() != reader.getFormatName())
            continue;
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
        if (mapped != nullptr && mapped->mapEntireFile())
            return juce::jlimit ((juce::int64) 0, claimed, mapped->getMappedSection().getEnd());
    }

    // No mapping (a file system without it, data that starts past the end): the data can at
    // least not hold more bytes than the whole file.
    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8);
    if (bytesPerFrame <= 0)
        return 0;
    return juce::jmin (claimed, file.getSize() / bytesPerFrame);
}

juce::String shortfallText (juce::int64 claimedSamples, juce::int64 heldSamples)
{
    return "der Kopf verspricht " + juce::String (claimedSamples) + " Samples, die Datei enthält nur "_u8 +
           juce::String (heldSamples) + "; gerendert wird, was sie enthält"_u8;
}
} // namespace bw::render
