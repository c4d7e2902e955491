/*
 * Builds the read-only window and bin-to-band tables for a transform and shares them between
 * stages. get looks for live tables with the same rate, order and scale and otherwise builds new
 * ones. The list holds weak pointers, so the stages own the tables and the memory goes with the
 * last of them.
 */
#include "engine/StageTables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace bw
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::mutex& tablesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The tables in use; an entry whose stages are all gone expires and is made anew when asked for.
std::vector<std::weak_ptr<const StageTables>>& knownTables()
{
    static std::vector<std::weak_ptr<const StageTables>> tables;
    return tables;
}
} // namespace

std::shared_ptr<const StageTables> StageTables::get (double sampleRate, int order, float synthesisScale)
{
    // Held through the build as well, so two threads asking for the same new tables end up sharing
    // one set.
    const std::lock_guard<std::mutex> lock (tablesMutex());
    auto& known = knownTables();
    for (const auto& entry : known)
        if (auto tables = entry.lock())
            if (tables->sampleRate == sampleRate && tables->order == order && tables->synthesisScale == synthesisScale)
                return tables;

    auto made = std::make_shared<StageTables>();
    made->sampleRate = sampleRate;
    made->order = order;
    made->fftSize = 1 << order;
    made->synthesisScale = synthesisScale;
    // build reads fftSize, sampleRate and synthesisScale, so these are set first.
    made->build();
    known.erase (std::remove_if (known.begin(), known.end(), [] (const auto& e) { return e.expired(); }), known.end());
    known.push_back (made);
    return made;
}

void StageTables::build()
{
    const int n = fftSize;
    window.allocate ((size_t) n);
    scaledSynthesisWindow.allocate ((size_t) n);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * kPi * i / n);
        window[(size_t) i] = (float) w;
        windowSum += (float) w;
        scaledSynthesisWindow[(size_t) i] = (float) w * synthesisScale;
    }
    windowNorm = (float) (2.0 / windowSum);

    const int bins = n / 2 + 1;
    // The lower band of each bin never decreases with the bin.
    std::vector<int32_t> binBand ((size_t) bins, 0);
    binFrac.allocate ((size_t) bins);
    double centres[kNumBands];
    for (int k = 0; k < kNumBands; ++k)
        centres[k] = bandCentreHz (k);
    for (int i = 0; i < bins; ++i)
    {
        // Bin 0 would otherwise put zero into the logarithm.
        const double f = std::max (sampleRate * i / n, 1.0);
        int band = 0;
        double weight = 0.0;
        if (f >= centres[kNumBands - 1])
        {
            band = kNumBands - 1;
        }
        else if (f > centres[0])
        {
            // Leaves band at most at kNumBands - 2, so the next centre exists for the weight.
            while (band < kNumBands - 2 && f >= centres[band + 1])
                ++band;
            weight =
                (std::log (f) - std::log (centres[band])) / (std::log (centres[band + 1]) - std::log (centres[band]));
        }
        binBand[(size_t) i] = band;
        binFrac[(size_t) i] = (float) weight;
    }
    // Turns the band of each bin into ranges. With four bands and bins in bands 0, 0, 1, 3 the
    // starts are 0, 2, 3, 3, 4: band 2 is empty, and the last entry equals the bin count. One pass
    // of i is enough because the bands never decrease.
    for (int b = 0, i = 0; b <= kNumBands; ++b)
    {
        while (i < bins && binBand[(size_t) i] < b)
            ++i;
        bandBinStart[b] = i;
    }
}
} // namespace bw
