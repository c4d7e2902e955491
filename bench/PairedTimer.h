#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace bw::bench
{
// Times two pieces of work in alternation and keeps every single timing, so that two figures to
// be divided by each other see the same machine: on a shared machine the load changes from one
// second to the next, and a ratio of two separately run benchmarks mostly measures that. Medians
// drop the timings that the scheduler interrupted.
class PairedTimer
{
public:
    explicit PairedTimer (size_t expectedPairs)
    {
        first.reserve (expectedPairs);
        second.reserve (expectedPairs);
    }

    template <typename Work> void timeFirst (Work&& work) { first.push_back (secondsOf (work)); }

    template <typename Work> void timeSecond (Work&& work) { second.push_back (secondsOf (work)); }

    double medianFirst() const { return median (first); }
    double medianSecond() const { return median (second); }

private:
    using Clock = std::chrono::steady_clock;

    template <typename Work> static double secondsOf (Work& work)
    {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    static double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        return *middle;
    }

    std::vector<double> first, second;
};
} // namespace bw::bench
