// The collision measure that the Master display's cells and the renderer's report and pictures
// all read: which band two tracks collide in worst, and by how much above the gate.
#include "model/BandOverlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
struct Band
{
    int band;
    float aDb, bDb;
};

struct Case
{
    const char* what;
    float restDb; // every band not listed, in both tracks
    std::vector<Band> bands;
    float overlapDb;
    int worstBand;
};

const Case kCases[] = {
    { "each loud where the other is silent", -120.0f, { { 3, -10.0f, -120.0f }, { 20, -120.0f, -10.0f } }, -65.0f, 0 },
    { "the quieter of the two counts", -120.0f, { { 7, -30.0f, -50.0f } }, 5.0f, 7 },
    { "the loudest common band wins", -120.0f, { { 2, -50.0f, -50.0f }, { 25, -40.0f, -35.0f } }, 15.0f, 25 },
    { "exactly at the gate", -120.0f, { { 12, -55.0f, -55.0f } }, 0.0f, 12 },
    { "a tie goes to the lower band", -120.0f, { { 9, -45.0f, -45.0f }, { 4, -45.0f, -30.0f } }, 10.0f, 4 },
    { "nothing measured", -240.0f, {}, -185.0f, 0 },
    { "below nothing measured", -300.0f, {}, -185.0f, 0 },
};
} // namespace

TEST (BandOverlap, IsTheLoudestCommonBandAboveTheGateEitherWayRound)
{
    for (const auto& c : kCases)
    {
        float a[bw::kNumBands], b[bw::kNumBands];
        std::fill (std::begin (a), std::end (a), c.restDb);
        std::fill (std::begin (b), std::end (b), c.restDb);
        for (const auto& band : c.bands)
        {
            a[band.band] = band.aDb;
            b[band.band] = band.bDb;
        }

        for (const auto& o : { bw::worstBandOverlap (a, b), bw::worstBandOverlap (b, a) })
        {
            EXPECT_FLOAT_EQ (o.db, c.overlapDb) << c.what;
            EXPECT_EQ (o.band, c.worstBand) << c.what;
        }
    }
}
