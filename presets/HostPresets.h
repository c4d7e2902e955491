#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bw::hostpresets
{
// A factory preset as a host applies it from its own preset menu. Hosts apply a plug-in's
// presets as state blocks (an LV2 preset's state, a VST3 preset file's component state), so each
// factory preset is a state block too, in the wrapper of saved states, whose root element names
// the preset instead of holding parameter values: <BW_PRESET name="Kick"/>. The processor's state
// restore applies the named preset exactly as the editor's preset box does. The LV2 bundle's
// presets and the VST3 preset files are written from these blocks at build time, so the factory
// table stays the only place that holds the presets' values.
inline constexpr const char* kRootType = "BW_PRESET";

// The state block that names factory preset index (0..16); an empty block for any other index.
juce::MemoryBlock stateFor (int index);

// The factory preset a restored state's root element names, or -1 when it is no preset root
// ("BW_PRESET", exactly) or names no factory preset (its "name" is compared exactly).
int indexNamedBy (const juce::XmlElement& root);
} // namespace bw::hostpresets
