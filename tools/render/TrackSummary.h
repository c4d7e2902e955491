#pragma once

#include "tools/render/Results.h"
#include "tools/render/Track.h"

namespace bw::render
{
// What a rendered track ended with: the parameters read back from its instance (and the factory
// preset they match), and the band statistics of its two meters.
StemResult summariseTrack (const Track& track);
} // namespace bw::render
