#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace bw::render
{
// How many of the frames a WAV or AIFF header claims the file really holds. The readers believe
// the header: a data chunk that claims 4 GB in a file of a few hundred bytes would make the run
// allocate gigabytes and render silence for hours, and a file cut short would be padded with
// silence without a word. Never more than the reader's own length.
juce::int64 heldLength (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                        const juce::File& file);

// "the header claims …, the file holds only …", for the warning and the report alike.
juce::String shortfallText (juce::int64 claimedSamples, juce::int64 heldSamples);
} // namespace bw::render
