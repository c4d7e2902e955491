#pragma once

#include "tools/render/Mixdown.h"
#include "tools/render/Progress.h"
#include "tools/render/Track.h"

#include <vector>

namespace bw::render
{
// Runs all stems through their instances block by block in lockstep, as a host plays a session:
// in every block each instance processes its stem's block and publishes on the bus before the
// next one runs, so every instance sees the others as it would live. Each output is shifted by
// its instance's reported latency and cut to its stem's length, so it lines up with the original
// sample for sample; both go to the band meters and into the two stereo mixes (a mono stem
// equally into both sides). Returns Exit::interrupted when a signal asked to stop.
Failure renderInLockstep (std::vector<Track>& tracks, int blockSize, Progress& progress, Mixes& mixes);
} // namespace bw::render
