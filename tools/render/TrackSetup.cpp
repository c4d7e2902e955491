#include "tools/render/TrackSetup.h"

#include "tools/host/MessageLoop.h"
#include "tools/render/Options.h"

#include "engine/QualityLevels.h"

namespace bw::render
{
namespace
{
constexpr int kLatencyTimeoutMs = 5000;

// The host reads the latency while it sets the plug-in up, before the plug-in's prepareToPlay has
// had its say; a changed latency (another quality level) arrives afterwards as a notification
// from the plug-in's message thread. So wait for the latency the quality level stands for.
void awaitLatencies (std::vector<Track>& tracks)
{
    const int quality = findParameter ("quality");
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kLatencyTimeoutMs;
    for (;;)
    {
        bool settled = true;
        for (const auto& t : tracks)
        {
            const int level = bw::qualityLevelFromValue (t.params.real (quality));
            settled = settled && t.plugin->getLatencySamples() == bw::latencySamplesForLevel (level);
        }
        if (settled || juce::Time::getMillisecondCounter() >= deadline)
            break;
        bw::host::runMessageLoopFor (20);
    }
    for (auto& t : tracks)
        t.latency = juce::jmax (0, t.plugin->getLatencySamples());
}
} // namespace

Failure createTracks (std::vector<Stem>& stems, PluginHost& host, const juce::String& pluginPath,
                      std::vector<Track>& tracks)
{
    tracks.resize (stems.size());
    for (size_t i = 0; i < stems.size(); ++i)
    {
        tracks[i].stem = &stems[i];
        if (auto failure = host.createInstance (tracks[i].plugin))
            return failure;
        if (auto failure = tracks[i].params.bind (*tracks[i].plugin, pluginPath))
            return failure;
    }
    return {};
}

Failure prepareTracks (std::vector<Track>& tracks, double sampleRate, int blockSize, const OutputFolder& folder)
{
    for (auto& t : tracks)
    {
        // An offline bounce, as a DAW announces it: the plug-in may take its time per block.
        t.plugin->setNonRealtime (true);
        t.plugin->prepareToPlay (sampleRate, blockSize);
    }
    awaitLatencies (tracks);

    for (auto& t : tracks)
    {
        t.output = std::make_unique<WavOutput> (folder.stemFile (*t.stem));
        if (const auto error = t.output->open (sampleRate, t.stem->numChannels); error.isNotEmpty())
            return fail (Exit::outputNotWritable, t.output->file().target().getFullPathName(), error);
        t.originalMeter = std::make_unique<BandMeter> (sampleRate);
        t.processedMeter = std::make_unique<BandMeter> (sampleRate);
    }
    return {};
}
} // namespace bw::render
