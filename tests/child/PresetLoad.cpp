/*
 * Loads presets into one processor kept for the life of the process, while a detached thread polls
 * memory use, so even a load that never returns can be ended.
 */
#include "tests/child/PresetLoad.h"

#include "plugin/PluginProcessor.h"
#include "presets/UserPresets.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace bw::test
{
namespace
{
constexpr long kMaxResidentBytes = 1L << 30;

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    // statm counts pages, hence the scaling; an unreadable file gives 0, which never trips the
    // limit.
    return resident * sysconf (_SC_PAGESIZE);
}

void startMemoryWatchdog()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::thread (
        []
        {
            for (;;)
            {
                // _exit skips static destructors, which would otherwise run while the load is
                // still using those objects.
                if (residentBytes() > kMaxResidentBytes)
                    _exit (3);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        })
        .detach();
}
} // namespace

std::string runPresetLoad (const std::string& path)
{
    startMemoryWatchdog();
    // Constructed before the processor, so destroyed after it.
    static juce::ScopedJuceInitialiser_GUI juce;
    static BandwardenAudioProcessor processor;
    return bw::userpresets::load (processor.apvts, juce::File (path)) ? "loaded" : "refused";
}
} // namespace bw::test
