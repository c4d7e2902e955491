#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bw::bench
{
// Prints the usual console table and keeps every repetition, so that at the end the figures the
// README quotes can be printed as one short summary: medians over repetitions, and ratios of
// figures measured in the same run.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;
    void printSummary (std::ostream& out) const;

private:
    void printHostedPlugin (std::ostream& out) const;
    void printAudioPath (std::ostream& out) const;
    void printFftBackends (std::ostream& out) const;
    void printManyInstances (std::ostream& out) const;
    void printLevelSwitch (std::ostream& out) const;
    void printPeerScan (std::ostream& out) const;
    void printHeap (std::ostream& out) const;

    struct Sample
    {
        double cpuSecondsPerIteration;
        std::map<std::string, double> counters;
    };

    // Median over repetitions of a counter, or of the CPU time per iteration for "cpu"; NaN when
    // the benchmark did not run.
    double median (const std::string& name, const std::string& counter) const;

    std::map<std::string, std::vector<Sample>> samples;
    // Used when only aggregates are reported (--benchmark_report_aggregates_only).
    std::map<std::string, Sample> reportedMedians;
    size_t repetitions = 0;
};
} // namespace bw::bench
