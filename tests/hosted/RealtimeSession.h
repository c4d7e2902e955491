#pragma once

// What the hosted real-time checks share: the binaries under watch, loading them with the watch
// hooked in, host automation, a bus full of other tracks, and an audio thread beside the message
// thread.
#include "support/PeerSlots.h"
#include "tests/hosted/HostedPlugin.h"
#include "tests/hosted/ProcessHook.h"
#include "tests/support/RealtimeWatch.h"
#include "tools/host/MessageLoop.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace bw::test
{
// The binaries under watch: the shipped ones, or others named by the check of the watch itself,
// which runs the watch on variants with a planted allocation.
inline juce::String watchedLocation (Format format)
{
    const char* other = std::getenv (format == Format::vst3 ? "BW_WATCH_VST3" : "BW_WATCH_LV2_DIR");
    const juce::String location = other != nullptr ? juce::String (other) : shippedLocation (format);
    return juce::File::getCurrentWorkingDirectory().getChildFile (location).getFullPathName();
}

// The hosted parameters of one instance, set as a host's automation sets them: by normalised
// value, on the audio thread, before the block. The host hands them over inside the next
// process call (VST3 input parameter changes, LV2 patch:Set messages).
struct Automation
{
    juce::AudioProcessorParameter *mode, *role, *priority, *amount, *maxCut, *attack, *release, *rangeLo, *rangeHi,
        *mix, *quality, *mirror, *delta;

    explicit Automation (juce::AudioPluginInstance& plugin)
    {
        auto find = [&] (const char* name) { return findParameter (plugin, name); };
        mode = find ("Mode");
        role = find ("Role");
        priority = find ("Priority");
        amount = find ("Amount");
        maxCut = find ("Max Cut");
        attack = find ("Attack");
        release = find ("Release");
        rangeLo = find ("Range Lo");
        rangeHi = find ("Range Hi");
        mix = find ("Mix");
        quality = find ("Quality");
        mirror = find ("Mirror");
        delta = find ("Delta Listen");
    }

    bool complete() const
    {
        for (auto* p :
             { mode, role, priority, amount, maxCut, attack, release, rangeLo, rangeHi, mix, quality, mirror, delta })
            if (p == nullptr)
                return false;
        return true;
    }

    static void set (juce::AudioProcessorParameter* p, float normalised) { p->setValue (normalised); }
    static float level (int q) { return (float) q / 2.0f; } // Quality: Eco 0, Standard 0.5, HQ 1
};

// A plug-in loaded from where the watch looks, with the watch hooked into its process entry and
// prepared for the given rate and largest block.
inline std::unique_ptr<juce::AudioPluginInstance> loadWatched (Format format, double sampleRate, int maxBlock,
                                                               juce::String& error)
{
    const auto location = watchedLocation (format);
    auto plugin = loadPluginAt (format, location, sampleRate, maxBlock, error);
    if (plugin == nullptr || ! armWatchInsideProcessCalls (*plugin, format, location, error))
        return nullptr;
    plugin->prepareToPlay (sampleRate, maxBlock);
    return plugin;
}

// The rest of the bus, as other tracks in other processes would fill it: every free slot claimed
// and published with a fresh heartbeat in every block, loud where the watched instance plays.
class BusFiller
{
public:
    BusFiller() { peers.fill (juce::Time::getMillisecondCounter()); }

    void publish (juce::Random& random)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto& slots = peers.slots();
        for (size_t i = 0; i < slots.size(); ++i)
        {
            float bands[bw::kNumBands];
            for (auto& b : bands)
                b = -60.0f + 50.0f * random.nextFloat();
            const uint32_t flags =
                bw::busflags::modeValid | bw::busflags::mixOn | (i % 3 == 0 ? bw::busflags::priorityMode : 0u);
            peers.publish (slots[i], "Peer", now, (float) (i % 11), bands, flags);
        }
    }

    size_t size() const { return peers.slots().size(); }

private:
    bw::support::PeerSlots peers;
};

// Runs the blocks on an audio thread of their own while this (the message) thread keeps
// dispatching, as in a host: the plug-ins' timers and the hosts' updates run meanwhile.
// onMessageThread, when given, is called between dispatches.
inline void runOnAudioThread (const std::function<void()>& blocks, const std::function<void()>& onMessageThread = {})
{
    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            realtime::setAudioThread (true);
            blocks();
            realtime::setAudioThread (false);
            done = true;
        });
    while (! done)
    {
        bw::host::runMessageLoopFor (5);
        if (onMessageThread)
            onMessageThread();
    }
    audio.join();
}
} // namespace bw::test
