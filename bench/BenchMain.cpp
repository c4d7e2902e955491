// The benchmark process runs with its own HOME (the processors write their start and stop lines
// to the diagnostic log there) and its own bus object, so it neither touches the user's log nor
// sees, or is seen by, instances running elsewhere on the machine.
#include "bench/Summary.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
std::string& busName()
{
    static std::string name;
    return name;
}

juce::File& homeFolder()
{
    static juce::File home;
    return home;
}

void cleanUp()
{
    shm_unlink (busName().c_str());
    if (homeFolder().isDirectory())
        homeFolder().deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    homeFolder() = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("bw-bench-home-" + juce::String (getpid()));
    homeFolder().createDirectory();
    setenv ("HOME", homeFolder().getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    busName() = "/bw-bench-" + std::to_string (getpid());
    setenv ("KLVN_BW_BUS", busName().c_str(), 1);
    std::atexit (cleanUp);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const juce::ScopedJuceInitialiser_GUI juce;
    bw::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary (std::cout);
    benchmark::Shutdown();
    return 0;
}
