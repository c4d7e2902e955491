#include "bench/Summary.h"

#include "engine/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bw::bench
{
namespace
{
std::string keyOf (const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

std::string format (const char* pattern, double value)
{
    if (! std::isfinite (value))
        return "–";
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string percent (double share)
{
    return format ("%.2f %%", 100.0 * share);
}

std::string ratio (double value)
{
    return format ("%.2f", value);
}

std::string micro (double seconds)
{
    return format ("%.2f µs", seconds * 1.0e6);
}

std::string levelName (int level)
{
    return level == 0 ? "Eco (N 1024)" : level == 1 ? "Std (N 2048)" : "HQ (N 4096)";
}

} // namespace

void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);
    for (const auto& run : runs)
    {
        if (run.error_occurred || run.iterations == 0)
            continue;
        Sample sample{ run.cpu_accumulated_time / (double) run.iterations, {} };
        for (const auto& [name, counter] : run.counters)
            sample.counters[name] = counter.value;
        if (run.run_type == Run::RT_Aggregate)
        {
            if (run.aggregate_name == "median")
            {
                // An aggregate's times are already per iteration, in its time unit.
                sample.cpuSecondsPerIteration =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
                reportedMedians[keyOf (run)] = sample;
                repetitions = std::max (repetitions, (size_t) run.repetitions);
            }
            continue;
        }
        auto& list = samples[keyOf (run)];
        list.push_back (sample);
        repetitions = std::max (repetitions, list.size());
    }
}

double SummaryReporter::median (const std::string& name, const std::string& counter) const
{
    std::vector<Sample> fromAggregate;
    const auto found = samples.find (name);
    if (found == samples.end())
    {
        const auto reported = reportedMedians.find (name);
        if (reported == reportedMedians.end())
            return std::numeric_limits<double>::quiet_NaN();
        fromAggregate.push_back (reported->second);
    }
    const auto& list = found != samples.end() ? found->second : fromAggregate;
    std::vector<double> values;
    for (const auto& s : list)
    {
        if (counter == "cpu")
            values.push_back (s.cpuSecondsPerIteration);
        else if (const auto c = s.counters.find (counter); c != s.counters.end())
            values.push_back (c->second);
    }
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void SummaryReporter::printSummary (std::ostream& out) const
{
    out << "\n## Summary: medians of " << repetitions << " repetitions, 48 kHz stereo\n";
    out << "FFT backend of the product: " << bw::RealFft::backendName() << "\n";
    printAudioPath (out);
    printFftBackends (out);
    printManyInstances (out);
    printLevelSwitch (out);
    printPeerScan (out);
    printHeap (out);
}

void SummaryReporter::printAudioPath (std::ostream& out) const
{
    out << "\n### One processor alone on its bus: CPU share of one core (per second of audio)\n\n"
        << "processBlock and the bare transforms of the same audio (two forward, two inverse per hop, the\n"
        << "engine's own transform), timed in alternation; medians per hop (or per block, when blocks are longer).\n\n"
        << "| level | block 64 | block 256 | block 1024 | transforms alone | ratio 64 | ratio 256 | ratio 1024 |\n"
        << "|---|---|---|---|---|---|---|---|\n";
    for (int l = 0; l < 3; ++l)
    {
        const auto name = "PathOverFloor/level:" + std::to_string (l) + "/block:";
        out << "| " << levelName (l);
        for (const char* block : { "64", "256", "1024" })
            out << " | " << percent (median (name + block, "path_share"));
        out << " | " << percent (median (name + "256", "floor_share"));
        for (const char* block : { "64", "256", "1024" })
            out << " | " << ratio (median (name + block, "ratio"));
        out << " |\n";
    }
}

void SummaryReporter::printFftBackends (std::ostream& out) const
{
    out << "\n### FFT backends: one forward and one inverse real transform (CPU time)\n\n"
        << "The product's own transform, juce::dsp::FFT with the backend JUCE's switch gives it (in place),\n"
        << "and JUCE's built-in fallback.\n\n"
        << "| N | product | juce::dsp::FFT | JUCE fallback | juce::dsp::FFT / product | fallback / product |\n"
        << "|---|---|---|---|---|---|\n";
    for (int order = 10; order <= 12; ++order)
    {
        const auto arg = "/order:" + std::to_string (order);
        const double product = median ("FftProduct" + arg, "cpu");
        const double juceFft = median ("FftJuce" + arg, "cpu");
        const double fallback = median ("FftFallback" + arg, "cpu");
        out << "| " << (1 << order) << " | " << micro (product) << " | " << micro (juceFft) << " | " << micro (fallback)
            << " | " << ratio (juceFft / product) << " | " << ratio (fallback / product) << " |\n";
    }
}

void SummaryReporter::printManyInstances (std::ostream& out) const
{
    out << "\n### 64 processors on one bus, all fresh peers, blocks of 128: CPU share of one core\n\n"
        << "Timed a hop at a time, in alternation with the bare transforms of 64 tracks (medians).\n\n"
        << "| level | 64 instances | their transforms alone | ratio | tracks carving (band 16) |\n"
        << "|---|---|---|---|---|\n";
    for (int l = 0; l < 3; ++l)
    {
        const auto name = "ManyInstances/level:" + std::to_string (l);
        out << "| " << levelName (l) << " | " << percent (median (name, "rt_share")) << " | "
            << percent (median (name, "floor_share")) << " | " << ratio (median (name, "ratio")) << " | "
            << format ("%.0f", median (name, "carving_tracks")) << " |\n";
    }
}

void SummaryReporter::printLevelSwitch (std::ostream& out) const
{
    out << "\n### Level switch: the block that carries it against the steady blocks of the new level\n\n"
        << "| switch | block | switch block | steady median | switch / median | switch / worst steady "
        << "| switch / mean steady |\n|---|---|---|---|---|---|---|\n";
    const int pairs[][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (const int block : { 128, 1024 })
        for (const auto& pair : pairs)
            for (const bool up : { true, false })
            {
                const auto name = "LevelSwitch/a:" + std::to_string (pair[0]) + "/b:" + std::to_string (pair[1]) +
                                  "/block:" + std::to_string (block);
                const std::string d = up ? "up_" : "down_";
                out << "| " << (up ? pair[0] : pair[1]) << " → " << (up ? pair[1] : pair[0]) << " | " << block << " | "
                    << format ("%.1f µs", median (name, d + "switch_us")) << " | "
                    << format ("%.1f µs", median (name, d + "steady_median_us")) << " | "
                    << ratio (median (name, d + "vs_median")) << " | " << ratio (median (name, d + "vs_worst")) << " | "
                    << ratio (median (name, d + "vs_mean")) << " |\n";
            }
}

void SummaryReporter::printPeerScan (std::ostream& out) const
{
    out << "\n### Peer scan with 63 fresh peers, against a 128-sample processBlock with those peers\n\n"
        << "Scan alone (CPU time): " << micro (median ("PeerScan/peers:63/mode:0", "cpu")) << " in automatic mode, "
        << micro (median ("PeerScan/peers:63/mode:1", "cpu")) << " in priority mode, "
        << micro (median ("PeerScan/peers:0/mode:0", "cpu")) << " with no peer. Timed in alternation with\n"
        << "the callback (both per block, averaged over a hop):\n\n"
        << "| level | processBlock (128) | its CPU share | scan | scan / processBlock |\n|---|---|---|---|---|\n";
    for (int l = 0; l < 3; ++l)
    {
        const auto name = "ProcessBlockWithPeers/level:" + std::to_string (l);
        out << "| " << levelName (l) << " | " << format ("%.2f µs", median (name, "block_us")) << " | "
            << percent (median (name, "block_rt_share")) << " | " << format ("%.2f µs", median (name, "scan_us"))
            << " | " << percent (median (name, "scan_share")) << " |\n";
    }
}

void SummaryReporter::printHeap (std::ostream& out) const
{
    const auto kib = [this] (const char* counter)
    { return format ("%.0f KiB", median ("HeapOfOneProcessor", counter) / 1024.0); };
    out << "\n### Heap memory of one prepared processor (all three levels)\n\n"
        << kib ("processor_bytes") << " in all, of which " << kib ("engine_bytes")
        << " the spectral engine (bw::QualityEngine with its buffers and transform plans); the processor\n"
        << "object itself is " << kib ("processor_object_bytes") << " of the total.\n";
}
} // namespace bw::bench
