/*
 * Flattens one track into a plain result record: stem facts, parameters read back from its
 * instance, and level statistics from its two meters. The stem and both meters are dereferenced
 * unchecked, so the track must have been through createTracks and prepareTracks.
 */
#include "tools/render/TrackSummary.h"

#include "tools/render/PresetSetup.h"

namespace bw::render
{
StemResult summariseTrack (const Track& t)
{
    StemResult s;
    s.name = t.stem->name;
    s.outputName = t.stem->outputName;
    s.sourcePath = t.stem->path;
    s.numChannels = t.stem->numChannels;
    s.numSamples = t.stem->numSamples;
    s.claimedSamples = t.stem->claimedSamples;

    s.values = t.params.allReal();
    for (int i = 0; i < bw::kNumParameters; ++i)
        s.texts[(size_t) i] = t.params.text (i);
    // Matches the values stored just above, so s.values has to be filled first.
    s.presetIndex = matchFactoryPreset (s.values);
    s.autoPresetSeen = t.autoPresetSeen;
    s.expectedPreset = t.expectedPreset;
    s.overrides = t.overrides;
    s.latency = t.latency;

    const auto& before = t.originalMeter->frames();
    const auto& after = t.processedMeter->frames();
    s.levelsBefore = meanLevels (before);
    s.levelsAfter = meanLevels (after);
    s.bandReductionDb = bandReduction (before, after);
    for (int r = 0; r < kNumRegions; ++r)
        s.regions[(size_t) r] = regionReduction (before, after, kRegions[r]);
    return s;
}
} // namespace bw::render
