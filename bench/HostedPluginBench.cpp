// The shipped VST3 as a host runs it: loaded through the framework's VST3 hosting, every instance
// fed blocks through the host's process call, at 48 kHz. One instance at blocks of 32, 64 and
// 128, and 64 instances at blocks of 128 on one thread or spread over four, all fresh peers of
// each other on one bus and carving (automatic mode, spectra and levels differ per track), at every
// quality level. Timed a hop at a time, in alternation with the floor of as many tracks
// (HopRounds.h).
//
// Two binaries can be measured in one run: the build's own (BW_BENCH_VST3, by default the one
// this build made) and, when BW_BENCH_BASELINE_VST3 names one, another build of the plug-in (as
// scripts/bench.sh makes from another commit), so that before and after stand side by side under
// the same load. Their instances never meet: each run loads its tracks, measures and removes
// them again before the next run, whose binary may be the other one.
#include "bench/BenchSupport.h"
#include "bench/HopRounds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <functional>
#include <map>

namespace
{
using namespace bw::bench;

juce::String binaryPath (int binary)
{
    const char* chosen = std::getenv (binary == 0 ? "BW_BENCH_VST3" : "BW_BENCH_BASELINE_VST3");
    if (binary == 0 && chosen == nullptr)
        return BW_BENCH_VST3_PATH;
    return chosen != nullptr ? juce::String (chosen) : juce::String();
}

juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance (const juce::String& path, juce::String& error)
{
    static std::map<juce::String, juce::PluginDescription> descriptions;
    const auto where = juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    if (descriptions.count (where) == 0)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        vst3Format().findAllTypesForFile (found, where);
        if (found.isEmpty())
        {
            error = "no VST3 plug-in in " + where;
            return nullptr;
        }
        descriptions[where] = *found.getFirst();
    }
    return vst3Format().createInstanceFromDescription (descriptions[where], kSampleRate, 4096, error);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const char* name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

struct HostedTrack
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    SignalLoop signal;
    std::vector<juce::AudioBuffer<float>> blocks;
    juce::MidiBuffer midi;

    HostedTrack (std::unique_ptr<juce::AudioPluginInstance> loaded, int index, int blocksPerHop, int blockSize) :
        plugin (std::move (loaded)),
        // Levels spread over 24 dB, in an order unrelated to the spectra.
        signal ((uint32_t) (100 + index), std::pow (10.0f, -1.5f * (float) ((index * 7) % 16) / 20.0f)),
        blocks ((size_t) blocksPerHop, juce::AudioBuffer<float> (2, blockSize))
    {
    }
};

// A plug-in that measures its transform plans does so before its first offline preparation
// returns (a renderer's bounce) and leaves them as wisdom in the benchmark's HOME, from which every
// instance after it takes them in a few milliseconds (and another build with the same work set
// layout takes the same plans, so two builds compare on equal transforms). A binary that knows no
// measured plans just prepares.
void planAsAnOfflineBounceWould (const juce::String& path)
{
    juce::String error;
    auto plugin = loadInstance (path, error);
    if (plugin == nullptr)
        return;
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (kSampleRate, 512);
    plugin->releaseResources();
}

void HostedPlugin (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int binary = (int) state.range (0);
    const int level = (int) state.range (1);
    const int instances = (int) state.range (2);
    const int threads = (int) state.range (3);
    const int blockSize = (int) state.range (4);
    const int blocksPerHop = std::max (1, hopForLevel (level) / blockSize);
    const auto path = binaryPath (binary);

    static std::map<juce::String, bool> planned;
    if (! planned[path])
    {
        planAsAnOfflineBounceWould (path);
        planned[path] = true;
    }

    std::vector<std::unique_ptr<HostedTrack>> tracks;
    for (int i = 0; i < instances; ++i)
    {
        juce::String error;
        auto plugin = loadInstance (path, error);
        if (plugin == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        plugin->setPlayConfigDetails (2, 2, kSampleRate, blockSize);
        if (auto* quality = parameterNamed (*plugin, "Quality"))
            quality->setValue ((float) level / 2.0f);
        plugin->prepareToPlay (kSampleRate, blockSize);
        tracks.push_back (std::make_unique<HostedTrack> (std::move (plugin), i, blocksPerHop, blockSize));
    }

    const HopTrackWork work{ [&] (int i)
                             {
                                 for (auto& b : tracks[(size_t) i]->blocks)
                                     tracks[(size_t) i]->signal.fill (b);
                             },
                             [&] (int i, int block)
                             {
                                 auto& track = *tracks[(size_t) i];
                                 track.plugin->processBlock (track.blocks[(size_t) block], track.midi);
                             } };
    timeHopsOverFloor (state, level, instances, threads, blockSize, tracks.front()->signal.left(),
                       tracks.front()->signal.right(), work);

    for (auto& tr : tracks)
        tr->plugin->releaseResources();
    tracks.clear();
}

void hostedArguments (benchmark::internal::Benchmark* b)
{
    const int binaries = binaryPath (1).isNotEmpty() ? 2 : 1;
    for (int binary = 0; binary < binaries; ++binary)
        for (int level = 0; level < 3; ++level)
        {
            for (const int block : { 32, 64, 128 })
                b->Args ({ binary, level, 1, 1, block });
            for (const int threads : { 1, 4 })
                b->Args ({ binary, level, 64, threads, 128 });
        }
}
} // namespace

BENCHMARK (HostedPlugin)
    ->ArgNames ({ "binary", "level", "instances", "threads", "block" })
    ->Apply (hostedArguments)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
