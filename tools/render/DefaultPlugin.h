#pragma once

#include <juce_core/juce_core.h>

namespace bw::render
{
// Where an installed renderer finds the installed VST3, from the folder it runs from: cmake's
// install step puts bin/bandwarden-render and lib/vst3/Bandwarden.vst3 under one prefix.
inline constexpr const char* kInstalledPluginFromBin = "../lib/vst3/Bandwarden.vst3";

// The VST3 to load without --plugin: the installed one beside the program when it is there, else
// buildPlugin (the build's own, which the build-tree program is meant to load).
juce::String defaultPluginPath (const juce::File& program, const juce::String& buildPlugin);

// The running program itself, with every link resolved: a link to an installed renderer (in
// ~/bin, say) still finds the plug-in that was installed with it.
juce::File runningProgram();
} // namespace bw::render
