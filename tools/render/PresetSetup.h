#pragma once

#include "tools/render/Options.h"
#include "tools/render/Track.h"

#include <array>
#include <vector>

namespace bw::render
{
// Every override must name a stem of this run: by its output name, or by its name, which two
// stems may share (both get the override then).
Failure checkOverrideTargets (const std::vector<Stem>& stems, const Options& options);

// Reports each stem's name to its instance as a host reports a track name, then runs the message
// loop until every instance has taken the preset the track-name rules choose for that name; the
// plug-in decides that itself, on its own timer, 600 ms after the name arrived. Instances still
// undecided at the timeout keep what they have (the caller warns).
void awaitAutomaticPresets (std::vector<Track>& tracks, int timeoutMs);

// --quality, then --preset, then --param, in the order given.
Failure applyOverrides (std::vector<Track>& tracks, const Options& options);

// The factory preset whose ten values these parameter values carry, or -1 (a custom setting).
int matchFactoryPreset (const std::array<float, bw::kNumParameters>& values);
} // namespace bw::render
