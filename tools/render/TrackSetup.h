#pragma once

#include "tools/render/OutputFolder.h"
#include "tools/render/Track.h"

#include <vector>

namespace bw::render
{
// One instance of the loaded plug-in per stem, its parameters bound by name.
Failure createTracks (std::vector<Stem>& stems, PluginHost& host, const juce::String& pluginPath,
                      std::vector<Track>& tracks);

// Prepares every instance for an offline bounce, learns the latency each one reports, and opens
// its output file and its two band meters.
Failure prepareTracks (std::vector<Track>& tracks, double sampleRate, int blockSize, const OutputFolder& folder);
} // namespace bw::render
