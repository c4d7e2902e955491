#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bw
{
// The parameter state as a tree: a "PARAMETERS" root with one "PARAM" child (an "id" and its real
// "value") per parameter. Host state blocks, A/B slots and user preset files all hold this form.
inline constexpr const char* kParametersTreeType = "PARAMETERS";

// The "PARAM" children of the parameter state, without anything else its tree holds.
juce::ValueTree createParamSnapshot (juce::AudioProcessorValueTreeState& state);

// Sets every parameter to its value in tree, notifying the host of each one that changes. A
// parameter that tree misses, or whose value is no number a float parameter can take, returns to
// its default. An invalid tree changes nothing.
void applyParamSnapshot (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);

// A restored host state's parameter tree as the parameter state should hold it: the root typed
// "PARAMETERS" (a lower-case root is accepted, but saved blocks and preset files keep the
// upper-case name), and every parameter with a usable "value". A missing or unusable value becomes
// the default, which is what the parameter would take anyway; writing it keeps every later save
// complete.
juce::ValueTree normalisedParameterTree (const juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& state);
} // namespace bw
