#include "tests/support/TestEnvironment.h"

#include "engine/FftPlanner.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace bw::test
{
namespace
{
juce::File& homeStorage()
{
    static juce::File home;
    return home;
}

std::string& busStorage()
{
    static std::string name;
    return name;
}

std::mutex namesLock;
std::vector<std::string>& ownedBusNames()
{
    static std::vector<std::string> names;
    return names;
}

void cleanUp()
{
    const std::lock_guard<std::mutex> lock (namesLock);
    for (const auto& n : ownedBusNames())
        shm_unlink (n.c_str());
    if (homeStorage().isDirectory())
        homeStorage().deleteRecursively();
}
} // namespace

const juce::File& homeFolder()
{
    return homeStorage();
}
const std::string& busName()
{
    return busStorage();
}

std::string uniqueBusName (const char* tag)
{
    static int counter = 0;
    const std::lock_guard<std::mutex> lock (namesLock);
    // The counter runs on across tags, so a tag used twice still gives two names: process 4711
    // gets "/bwt-4711-main0" first, then perhaps "/bwt-4711-shared1".
    auto name = "/bwt-" + std::to_string (getpid()) + "-" + tag + std::to_string (counter++);
    ownedBusNames().push_back (name);
    return name;
}

juce::File logFile()
{
    return homeFolder().getChildFile (".config/Logs/Kolvane/Bandwarden.log");
}

juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}
} // namespace bw::test

int main (int argc, char** argv)
{
    using namespace bw::test;
    // Isolation first: nothing may open the bus or the log before these are set.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("bw-test-home-" + juce::String (getpid()) + "-" +
                                   juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    home.createDirectory();
    homeStorage() = home;
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    busStorage() = uniqueBusName ("main");
    setenv ("KLVN_BW_BUS", busStorage().c_str(), 1);
    std::atexit (cleanUp);
    // Measured transform plans take over at a moment the machine decides, and many tests compare
    // two runs bit for bit: the library's own transforms keep their estimated plans here unless a
    // test asks for measured ones. (A plug-in binary the tests load has a planner of its own.)
    bw::FftPlanner::get().setMeasuring (false);

    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
