#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bw::userpresets
{
inline constexpr const char* kExtension = ".bwpreset";
inline constexpr const char* kPattern = "*.bwpreset";

// ~/Library/Audio/Presets/Kolvane/Bandwarden, created whenever it does not exist.
juce::File directory();

// The preset files directly in folder, in natural, case-insensitive order of their names. Only
// regular files (or links to them) within the size limit for outside XML are listed.
juce::Array<juce::File> scan (const juce::File& folder);

// Applies a preset file: root "PARAMETERS" (any case) with an "amount" entry; parameters missing
// from the file return to their defaults. A refused file changes nothing and returns false; a
// path that is not a regular file within the size limit is refused without waiting or reading.
bool load (juce::AudioProcessorValueTreeState& state, const juce::File& file);

// Same, from the file's text; what load() runs after reading the file.
bool loadFromText (juce::AudioProcessorValueTreeState& state, const juce::String& xmlText);

// Writes the current parameters as a preset file (temporary file, then replace). The name
// attribute is the file name without extension. Returns false when nothing was written.
bool save (juce::AudioProcessorValueTreeState& state, const juce::File& file);

// The file a chosen save target becomes: the extension forced to .bwpreset.
juce::File withPresetExtension (const juce::File& chosen);
} // namespace bw::userpresets
