/*
 * Gives the fuzz drivers one long-lived processor and the checks they run on it. The first call to
 * processor() runs initialiseOnce(), which redirects HOME and the bus name to per-run values
 * before JUCE starts and the processor is built, so both see the replaced environment. observe()
 * captures state for comparison by value, while requireFiniteAudio() pushes a signal through
 * processBlock(). The two paths set at start-up are kept in function-local statics that the exit
 * handler reads back.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace bw::fuzz
{
namespace
{
std::string& busName()
{
    static std::string name;
    return name;
}

std::string& homePath()
{
    static std::string path;
    return path;
}

void cleanUp()
{
    shm_unlink (busName().c_str());
    std::error_code ignored;
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::filesystem::remove_all (homePath(), ignored);
}
} // namespace

void initialiseOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("bw-fuzz-home-" + juce::String (getpid()));
    home.createDirectory();
    homePath() = home.getFullPathName().toStdString();
    setenv ("HOME", homePath().c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    // scripts/fuzz.sh names the bus itself so it can remove it even after a crash.
    const char* given = std::getenv ("KLVN_BW_BUS");
    // Only a name with the "/bwf-" prefix is adopted, since cleanUp() unlinks it: "/bwf-7" is
    // kept, while "/main" gives way to "/bwf-" plus the process id.
    busName() = given != nullptr && std::strncmp (given, "/bwf-", 5) == 0 ? std::string (given)
                                                                          : "/bwf-" + std::to_string (getpid());
    setenv ("KLVN_BW_BUS", busName().c_str(), 1);
    // Registered after both strings were constructed, so at exit it runs before their destructors.
    std::atexit (cleanUp);
    // Never shut down: libFuzzer exits from inside its loop, and JUCE's shutdown must not race
    // the destruction of its own function-local statics.
    juce::initialiseJuce_GUI();
}

BandwardenAudioProcessor& processor()
{
    initialiseOnce();
    // Deliberately never destroyed, for the same reason.
    static auto* instance = []
    {
        auto* p = new BandwardenAudioProcessor();
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *instance;
}

Observable observe (BandwardenAudioProcessor& p)
{
    Observable o;
    for (auto* param : p.getParameters())
        o.values.add (param->getValue());
    o.width = p.getEditorWidth();
    o.height = p.getEditorHeight();
    o.abSlot = p.getAbSlot();
    const auto a = p.getAbSnapshot (0), b = p.getAbSnapshot (1);
    // An invalid snapshot becomes an empty string, so two unset slots compare equal.
    o.snapshotA = a.isValid() ? a.toXmlString() : juce::String();
    o.snapshotB = b.isValid() ? b.toXmlString() : juce::String();
    return o;
}

void requireFiniteAudio (BandwardenAudioProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The phase runs on across blocks: block 1 starts at sample 256, right after 255.
            const float v = 0.5f * std::sin (0.05f * (float) (b * 256 + i));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                {
                    std::fprintf (stderr, "non-finite output sample\n");
                    std::abort();
                }
    }
}
} // namespace bw::fuzz
