/*
 * Condenses lists of band frames into mean levels and reductions in dB. Levels are summed or
 * averaged as power, whereas reductions are dB differences averaged as they are. The two reduction
 * functions pair frames by index, so both lists must start at the same moment; the surplus of the
 * longer one is ignored.
 */
#include "tools/render/BandStats.h"

#include <algorithm>
#include <cmath>

namespace bw::render
{
namespace
{
double toPower (float db) noexcept
{
    return std::pow (10.0, db / 10.0);
}

// The test keeps log10 away from zero, and the floor stops tiny powers from going below
// kNothingDb.
float toDb (double power) noexcept
{
    return power > 0.0 ? std::max ((float) (10.0 * std::log10 (power)), bw::kNothingDb) : bw::kNothingDb;
}

// Eight bands at -30 dB each add up to about -21 dB.
float regionLevel (const BandFrame& frame, const BandRegion& region) noexcept
{
    double power = 0.0;
    for (int k = region.firstBand; k <= region.lastBand; ++k)
        power += toPower (frame[(size_t) k]);
    return toDb (power);
}
} // namespace

BandFrame meanLevels (const std::vector<BandFrame>& frames)
{
    BandFrame mean;
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        // Levels of 0 and -20 dB average to about -3 dB this way, not -10.
        double power = 0.0;
        for (const auto& f : frames)
            power += toPower (f[(size_t) k]);
        mean[(size_t) k] = frames.empty() ? bw::kNothingDb : toDb (power / (double) frames.size());
    }
    return mean;
}

Reduction regionReduction (const std::vector<BandFrame>& original, const std::vector<BandFrame>& processed,
                           const BandRegion& region)
{
    Reduction r;
    double sum = 0.0;
    const auto frames = std::min (original.size(), processed.size());
    for (size_t i = 0; i < frames; ++i)
    {
        const float before = regionLevel (original[i], region);
        if (before <= bw::kGateDb)
            continue;
        const float cut = before - regionLevel (processed[i], region);
        sum += cut;
        // The first active frame sets the peak, so cuts of -2 and -1 dB, where the level rose,
        // give -1 and not the initial 0.
        r.peakDb = r.activeFrames == 0 ? cut : std::max (r.peakDb, cut);
        ++r.activeFrames;
    }
    r.averageDb = r.activeFrames > 0 ? (float) (sum / r.activeFrames) : 0.0f;
    return r;
}

BandFrame bandReduction (const std::vector<BandFrame>& original, const std::vector<BandFrame>& processed)
{
    BandFrame result{};
    const auto frames = std::min (original.size(), processed.size());
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        double sum = 0.0;
        int count = 0;
        for (size_t i = 0; i < frames; ++i)
        {
            const float before = original[i][(size_t) k];
            if (before <= bw::kGateDb)
                continue;
            sum += before - processed[i][(size_t) k];
            ++count;
        }
        result[(size_t) k] = count > 0 ? (float) (sum / count) : 0.0f;
    }
    return result;
}

double regionLowHz (const BandRegion& region)
{
    return bw::bandEdgeHz (region.firstBand);
}

double regionHighHz (const BandRegion& region)
{
    // Bands 0 to 7 end at edge 8, which is also where a region starting at band 8 begins.
    return bw::bandEdgeHz (region.lastBand + 1);
}
} // namespace bw::render
