/*
 * Gathers the results of every benchmark run while the console reporter prints them as usual, then
 * writes them out as Markdown tables of medians. Results are stored under a key made of the
 * benchmark's function name and arguments, and each table builds the same keys as text to look its
 * figures up. So the runs have to be reported before the summary is printed, and a key that is
 * spelled differently from its benchmark finds nothing. A figure that was not measured travels
 * through the arithmetic as NaN and ends up as a dash, so a filtered run still gives complete
 * tables.
 */
#include "bench/Summary.h"

#include "engine/RealFft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bw::bench
{
namespace
{
// Leaves out the other parts of the library's full name, such as the real-time suffix that
// ManyInstances gets from UseRealTime. All repetitions of a benchmark therefore share one key,
// such as "PathOverFloor/level:0/block:32", and a benchmark without arguments is keyed by its bare
// function name.
std::string keyOf (const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

// The pattern must consume exactly one double. NaN and infinity become a dash, which covers both a
// missing benchmark and a ratio whose divisor is zero.
std::string format (const char* pattern, double value)
{
    if (! std::isfinite (value))
        return "–";
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

// Takes a fraction, not a percentage: 0.0123 prints as "1.23 %".
std::string percent (double share)
{
    return format ("%.2f %%", 100.0 * share);
}

std::string ratio (double value)
{
    return format ("%.2f", value);
}

// Takes seconds, as the "cpu" figures are: 0.0000025 prints as "2.50 µs". Counters that are
// already in microseconds go straight to format instead, or they would be scaled twice.
std::string micro (double seconds)
{
    return format ("%.2f µs", seconds * 1.0e6);
}

std::string levelName (int level)
{
    return level == 0 ? "Eco (N 1024)" : level == 1 ? "Std (N 2048)" : "HQ (N 4096)";
}

} // namespace

// The library may call this many times, so samples accumulate across calls. The base class is
// called first to keep the normal console output.
void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);
    for (const auto& run : runs)
    {
        // Besides dropping failed runs, this guards the division by the iteration count just
        // below.
        if (run.error_occurred || run.iterations == 0)
            continue;
        // The accumulated time covers all iterations of the run, hence the division. For an
        // aggregate this value is only provisional and is replaced below.
        Sample sample{ run.cpu_accumulated_time / (double) run.iterations, {} };
        for (const auto& [name, counter] : run.counters)
            sample.counters[name] = counter.value;
        // Of the aggregates only the median is kept; the others, such as mean and standard
        // deviation, are dropped. The continue keeps every aggregate out of the list of single
        // repetitions, where it would count as one more measurement.
        if (run.run_type == Run::RT_Aggregate)
        {
            if (run.aggregate_name == "median")
            {
                // An aggregate's times are already per iteration, in its time unit.
                sample.cpuSecondsPerIteration =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
                reportedMedians[keyOf (run)] = sample;
                // When only aggregates are reported there are no single runs to count, so the
                // number of repetitions comes from the aggregate itself.
                repetitions = std::max (repetitions, (size_t) run.repetitions);
            }
            continue;
        }
        // Each repetition adds one entry, so the length of the longest list is the repetition
        // count shown in the heading.
        auto& list = samples[keyOf (run)];
        list.push_back (sample);
        repetitions = std::max (repetitions, list.size());
    }
}

// The name is a key as keyOf makes it. The counter is either "cpu", meaning CPU seconds per
// iteration, or the name of a counter the benchmark set. Single repetitions take precedence; the
// library's own median serves only when there are none. NaN means that nothing was found.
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
    // Binds to whichever source exists, so the code below treats a reported median as a list of
    // one. fromAggregate is declared at function level because this reference may point to it.
    const auto& list = found != samples.end() ? found->second : fromAggregate;
    std::vector<double> values;
    for (const auto& s : list)
    {
        // Samples without the counter are passed over, so the median is taken over those that have
        // it. If none has it, the list stays empty and the result is NaN.
        if (counter == "cpu")
            values.push_back (s.cpuSecondsPerIteration);
        else if (const auto c = s.counters.find (counter); c != s.counters.end())
            values.push_back (c->second);
    }
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    // With five values this is the one at index 2; with four it is the mean of those at indexes 1
    // and 2. PairedTimer differs here: for four values it returns the one at index 2.
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The repetition count is the largest of any benchmark, so a benchmark with fewer repetitions
// still appears under that number.
void SummaryReporter::printSummary (std::ostream& out) const
{
    out << "\n## Summary: medians of " << repetitions << " repetitions, 48 kHz stereo\n";
    out << "FFT backend of the product: " << bw::RealFft::backendName() << "\n";
    printHostedPlugin (out);
    printAudioPath (out);
    printFftBackends (out);
    printManyInstances (out);
    printLevelSwitch (out);
    printPeerScan (out);
    printHeap (out);
}

void SummaryReporter::printHostedPlugin (std::ostream& out) const
{
    // The order and spelling of these parts must match the benchmark's argument names exactly. A
    // mismatch raises no error, it only turns the cells into dashes. Binary 0 is this build,
    // binary 1 the baseline.
    const auto name = [] (int binary, int level, int instances, int threads, int block)
    {
        return "HostedPlugin/binary:" + std::to_string (binary) + "/level:" + std::to_string (level) +
               "/instances:" + std::to_string (instances) + "/threads:" + std::to_string (threads) +
               "/block:" + std::to_string (block);
    };
    const char* baseline = std::getenv ("BW_BENCH_BASELINE_LABEL");
    // One case stands for the whole baseline: level 1, one instance, one thread, blocks of 128. If
    // it was not run, the "before" columns are left out even when other baseline cases have
    // figures.
    const bool withBaseline = std::isfinite (median (name (1, 1, 1, 1, 128), "ratio"));
    out << "\n### The shipped VST3, hosted: cost over the floor\n\n"
        << "Every instance through the framework's VST3 host, 48 kHz; the floor is the bare transforms of as\n"
        << "many tracks (two r2c, two c2r per hop, FFTW's measured plans, warm aligned arrays), timed in\n"
        << "alternation on the same threads.";
    if (withBaseline)
        out << " Before: " << (baseline != nullptr ? baseline : "the baseline binary") << ", after: this build,\n"
            << "in the same run.";
    // The header must have as many columns as the rows below write: two for case and goal, then
    // three, or six with a baseline.
    out << (withBaseline
                ? "\n\n| case | goal | Eco before | Eco after | Std before | Std after | HQ before | HQ after |"
                  "\n|---|---|---|---|---|---|---|---|\n"
                : "\n\n| case | goal | Eco | Std | HQ |\n|---|---|---|---|---|\n");
    struct Row
    {
        const char* label;
        const char* goal;
        int instances, threads, block;
    };
    // The goals are plain text for the reader; nothing compares the measured ratios with them.
    const Row rows[] = {
        { "1 instance, blocks of 128", "1.5", 1, 1, 128 }, { "1 instance, blocks of 64", "1.8", 1, 1, 64 },
        { "1 instance, blocks of 32", "2.0", 1, 1, 32 },   { "64 instances, 1 thread", "2.0", 64, 1, 128 },
        { "64 instances, 4 threads", "2.2", 64, 4, 128 },
    };
    for (const auto& row : rows)
    {
        out << "| " << row.label << " | " << row.goal;
        for (int level = 0; level < 3; ++level)
        {
            // Written ahead of this build's figure, to match the before/after order of the header.
            if (withBaseline)
                out << " | " << ratio (median (name (1, level, row.instances, row.threads, row.block), "ratio"));
            out << " | " << ratio (median (name (0, level, row.instances, row.threads, row.block), "ratio"));
        }
        out << " |\n";
    }
    out << "\nPer instance and hop (µs), after: ";
    for (int level = 0; level < 3; ++level)
        out << (level > 0 ? ", " : "") << levelName (level) << " alone "
            << format ("%.2f", median (name (0, level, 1, 1, 128), "hop_us_per_instance")) << " (floor "
            << format ("%.2f", median (name (0, level, 1, 1, 128), "floor_us_per_instance")) << "), among 64 "
            << format ("%.2f", median (name (0, level, 64, 1, 128), "hop_us_per_instance"));
    out << ". 64 instances at Std on one thread take " << percent (median (name (0, 1, 64, 1, 128), "rt_share"))
        << " of a core (their floor " << percent (median (name (0, 1, 64, 1, 128), "floor_share")) << ").\n";
}

void SummaryReporter::printAudioPath (std::ostream& out) const
{
    out << "\n### One processor alone on its bus, in-process: CPU share of one core (per second of audio)\n\n"
        << "processBlock and the floor of the same audio (two forward, two inverse per hop, FFTW's measured\n"
        << "plans, warm), timed in alternation; medians per hop (or per block, when blocks are longer).\n\n"
        << "| level | block 32 | block 64 | block 256 | block 1024 | transforms alone | ratio 32 | ratio 64 | ratio "
           "256 "
        << "| ratio 1024 |\n"
        << "|---|---|---|---|---|---|---|---|---|---|\n";
    const char* blocks[] = { "32", "64", "256", "1024" };
    for (int l = 0; l < 3; ++l)
    {
        const auto name = "PathOverFloor/level:" + std::to_string (l) + "/block:";
        out << "| " << levelName (l);
        for (const char* block : blocks)
            out << " | " << percent (median (name + block, "path_share"));
        // The floor column comes from the runs with blocks of 256 alone, while each ratio uses the
        // floor timed in its own run. Dividing two cells of a row therefore need not give the
        // printed ratio exactly.
        out << " | " << percent (median (name + "256", "floor_share"));
        for (const char* block : blocks)
            out << " | " << ratio (median (name + block, "ratio"));
        out << " |\n";
    }
}

void SummaryReporter::printFftBackends (std::ostream& out) const
{
    out << "\n### FFT backends: one forward and one inverse real transform (CPU time)\n\n"
        << "The product's own transform (its measured plans), the floor's (FFTW's measured plans, made by the\n"
        << "benchmark), juce::dsp::FFT with the backend JUCE's switch gives it (in place), and JUCE's built-in\n"
        << "fallback. \"stereo, per channel\": half of what a stereo frame runs, one complex transform of both\n"
        << "channels and back.\n\n"
        << "| N | product | stereo, per channel | floor | juce::dsp::FFT | JUCE fallback | product / floor | "
           "stereo per channel / floor | juce::dsp::FFT / product | fallback / product |\n"
        << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (int order = 10; order <= 12; ++order)
    {
        const auto arg = "/order:" + std::to_string (order);
        const double product = median ("FftProduct" + arg, "cpu");
        // This and the floor are halved to compare with one forward and one inverse transform. If
        // the pair takes 6 µs and the floor's benchmark 5 µs, the row shows 3.00 and 2.50, and a
        // ratio of 1.20.
        const double pair = 0.5 * median ("FftProductPair" + arg, "cpu");
        const double floor = 0.5 * median ("FftFloor" + arg, "cpu");
        const double juceFft = median ("FftJuce" + arg, "cpu");
        const double fallback = median ("FftFallback" + arg, "cpu");
        // The ratios change direction along the row: the first two divide by the floor, the last
        // two by the product, so there a value above 1 means that the product is faster.
        out << "| " << (1 << order) << " | " << micro (product) << " | " << micro (pair) << " | " << micro (floor)
            << " | " << micro (juceFft) << " | " << micro (fallback) << " | " << ratio (product / floor) << " | "
            << ratio (pair / floor) << " | " << ratio (juceFft / product) << " | " << ratio (fallback / product)
            << " |\n";
    }
}

void SummaryReporter::printManyInstances (std::ostream& out) const
{
    out << "\n### Instances on one bus, all fresh peers, blocks of 128: cost over the floor\n\n"
        << "Each figure is the hop of all instances against the bare transforms of as many tracks, laid out\n"
        << "over the same threads and timed in alternation (medians). \"per instance vs 1\" is the ratio at\n"
        << "that count over the ratio of one instance alone: how much more an instance costs among the others.\n";
    const int counts[] = { 1, 8, 16, 32, 64 };
    for (const int threads : { 1, 4 })
    {
        out << "\n"
            << threads << (threads == 1 ? " thread" : " threads, instances in equal shares, every block a round")
            << ":\n\n| level";
        for (const int n : counts)
            out << " | " << n;
        out << " | per instance vs 1 at 16 · 32 · 64 | share of one core at 64 (floor) "
               "|\n|---|---|---|---|---|---|---|---|\n";
        for (int l = 0; l < 3; ++l)
        {
            const auto name = [&] (int n)
            {
                // One instance is registered with a single thread only, so the table for four
                // threads takes its first column from that run as well.
                return "ManyInstances/level:" + std::to_string (l) + "/instances:" + std::to_string (n) +
                       "/threads:" + std::to_string (n == 1 ? 1 : threads);
            };
            out << "| " << levelName (l);
            for (const int n : counts)
                out << " | " << ratio (median (name (n), "ratio"));
            // The base of the scaling figures: with a ratio of 1.40 alone and 2.10 at 64
            // instances, the last of the three reads 1.50.
            const double alone = median (name (1), "ratio");
            out << " | " << ratio (median (name (16), "ratio") / alone) << " · "
                << ratio (median (name (32), "ratio") / alone) << " · " << ratio (median (name (64), "ratio") / alone)
                << " | " << percent (median (name (64), "rt_share")) << " ("
                << percent (median (name (64), "floor_share")) << ") |\n";
        }
    }
}

void SummaryReporter::printLevelSwitch (std::ostream& out) const
{
    out << "\n### Level switch: the block that carries it against its own transforms and the steady blocks\n\n"
        << "Own transforms: the bare transforms of the frames in that block (four priming frames of the new\n"
        << "level, its frames in the block, the old level's frames in the cross-fade), timed in the same run.\n\n"
        << "| switch | block | switch block | its own transforms | switch / own transforms | steady median "
        << "| switch / steady median |\n|---|---|---|---|---|---|---|\n";
    const int pairs[][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (const int block : { 128, 1024 })
        for (const auto& pair : pairs)
            for (const bool up : { true, false })
            {
                // One benchmark per pair and block size holds both directions, told apart by the
                // prefix of its counters, so the three pairs and two block sizes give twelve rows.
                // For the pair 0 and 2, the "down_" counters fill the row that goes from 2 to 0.
                const auto name = "LevelSwitch/a:" + std::to_string (pair[0]) + "/b:" + std::to_string (pair[1]) +
                                  "/block:" + std::to_string (block);
                const std::string d = up ? "up_" : "down_";
                out << "| " << (up ? pair[0] : pair[1]) << " → " << (up ? pair[1] : pair[0]) << " | " << block << " | "
                    << format ("%.1f µs", median (name, d + "switch_us")) << " | "
                    << format ("%.1f µs", median (name, d + "own_transforms_us")) << " | "
                    << ratio (median (name, d + "vs_own_transforms")) << " | "
                    << format ("%.1f µs", median (name, d + "steady_median_us")) << " | "
                    << ratio (median (name, d + "vs_median")) << " |\n";
            }
}

void SummaryReporter::printPeerScan (std::ostream& out) const
{
    out << "\n### Peer scan with 63 fresh peers, against a 128-sample processBlock with those peers\n\n"
        << "Scan alone (CPU time): " << micro (median ("PeerScan/peers:63/mode:0", "cpu")) << " in automatic mode, "
        << micro (median ("PeerScan/peers:63/mode:1", "cpu")) << " in priority mode, "
        << micro (median ("PeerScan/peers:0/mode:0", "cpu")) << " with no peer. Timed in alternation with\n"
        << "the callback, which scans once per hop (both per block, averaged over a hop):\n\n"
        << "| level | processBlock (128) | its CPU share | scan | scan / processBlock |\n|---|---|---|---|---|\n";
    for (int l = 0; l < 3; ++l)
    {
        const auto name = "ProcessBlockWithPeers/level:" + std::to_string (l);
        // The last column is the median of the share each run computed for itself, not the
        // quotient of the two times printed beside it.
        out << "| " << levelName (l) << " | " << format ("%.2f µs", median (name, "block_us")) << " | "
            << percent (median (name, "block_rt_share")) << " | " << format ("%.2f µs", median (name, "scan_us"))
            << " | " << percent (median (name, "scan_share")) << " |\n";
    }
}

void SummaryReporter::printHeap (std::ostream& out) const
{
    // The counters hold bytes. The benchmark is looked up by its bare name, which is the key of a
    // benchmark without arguments.
    const auto kib = [this] (const char* counter)
    { return format ("%.0f KiB", median ("HeapOfOneProcessor", counter) / 1024.0); };
    out << "\n### Heap memory of one prepared processor (all three levels)\n\n"
        << kib ("processor_bytes") << " for the only processor of its sample rate (with the tables and plans its\n"
        << "stages share), " << kib ("joining_processor_bytes") << " for each further one, of which "
        << kib ("joining_engine_bytes") << " the spectral engine (bw::QualityEngine\n"
        << "with its buffers); the processor object itself is " << kib ("processor_object_bytes") << " of that.\n";
}
} // namespace bw::bench
