// The carve engine's rules: who yields how much, the soft knee, limits, range, mirror boost, timing.
#include "engine/CarveEngine.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace
{
using namespace bw::enginetest;

// Feeds constant band levels into a carve engine, steps it frame by frame and compares the
// smoothed cuts and boosts with values worked out from the rules. A test fills Settings and
// Levels, configure() hands them to the engine as carve settings and a peer view, and frames() or
// settle() then lets time pass. configure() itself runs no frame, so a second call on the same
// Carve starts a transition from the gains already reached. Results and smoothing coefficients are
// read straight from the engine's arrays.
constexpr int kHop = 512;

// The own settings, and the effective amount and mirror that come with the peer view.
struct Settings : bw::CarveSettings
{
    float mirror = 0.0f;
    float amount = 1.0f;
};

// The same levels in every band: own, the counting peers, and every peer.
struct Levels
{
    float ownDb = -20.0f;
    float dominantDb = bw::kNothingDb;
    float allDb = bw::kNothingDb;
};

class Carve
{
public:
    // One frame stands for hop samples, so the default of 512 gives 10.67 ms per frame at 48 kHz.
    // Timing tests pass a smaller hop to see faster smoothing.
    explicit Carve (int frameHop = kHop) : hop (frameHop) { engine.prepare (kSampleRate, hop); }

    void configure (const Settings& s, const Levels& levels)
    {
        fillBands (own, levels.ownDb);
        bw::PeerView peers;
        fillBands (peers.peerDominant, levels.dominantDb);
        fillBands (peers.peerAll, std::max (levels.allDb, levels.dominantDb)); // every counting peer is also a peer
        peers.amount = s.amount;
        peers.mirror = s.mirror;
        engine.applySettings (s);
        engine.applyPeerView (peers);
    }

    void frames (int count)
    {
        for (int i = 0; i < count; ++i)
            engine.updateGains (own);
    }

    // Until even the slowest smoothing (the boost of band 0) has closed all but 1e-9 of its step.
    void settle()
    {
        // Band 0 has the longest time factor and the boost doubles it, so its larger coefficient
        // bounds all the others. Settings must be applied before this is read, and the coefficient
        // must lie strictly between 0 and 1: at 1 the logarithm below is 0 and the division has no
        // usable result.
        const double slowest = std::max (engine.slowAttackCoef[0], engine.slowReleaseCoef[0]);
        // After n frames the share left is slowest^n, so n = ln(1e-9) / ln(slowest), rounded up.
        // With a 150 ms release and 1 ms frames the slowest constant is 2 * 1.584 * 150 = 475 ms,
        // which takes about 9850 frames.
        frames ((int) std::ceil (std::log (1.0e-9) / std::log (slowest)));
    }

    // Time constant of one smoothing step from a single frame: the share left is exp(-t / tau).
    double timeConstantMs (double shareLeft) const { return -1000.0 * (hop / kSampleRate) / std::log (shareLeft); }

    int hop;
    bw::CarveEngine engine;
    float own[bw::kNumBands] = {};
};

// Expected stretch of the attack and release times, falling linearly over the 32 bands: 1.584 for
// band 0, 1.084 for band 16 and 0.616 for band 31.
double timeFactor (int band)
{
    return 1.6 - (band + 0.5) / 32.0;
}

struct CutRow
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and needs each name to be unique; hence 1p5 for 1.5.
    const char* name;
    bool autoMode;
    float ownDb;
    float dominantDb;
    float amount;
    float maxCutDb;
    // Given as a positive number and negated in the test. With x as below, the knee rows expect 0
    // up to x = -3, (x + 3)^2 / 12 between -3 and 3, and x itself from there on, before amount and
    // maximum cut apply. Both formulas give 3 dB at x = 3, so the curve has no jump.
    float expectedCutDb;
};

class CarveCut : public testing::TestWithParam<CutRow>
{
};

// Weight of the cut in automatic mode, for u from 0 to 1; it does not clamp. The rows put u = 0 at
// a peer 1.5 dB louder and u = 1 at 9 dB, so 3 dB louder gives u = 1.5 / 7.5 = 0.2, a weight of
// 0.104 and a cut of 0.624 dB out of 6.
float smoothStep (float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// x is how far the quieter of own and peer lies above -55 dB.
const CutRow kCutRows[] = {
    // Automatic mode: only a clearly louder peer makes this track yield, fully from 9 dB on.
    { "AutoEquallyLoudNoCut", true, -20.0f, -20.0f, 1.0f, 6.0f, 0.0f },
    { "AutoQuieterPeerNoCut", true, -20.0f, -35.0f, 1.0f, 6.0f, 0.0f },
    { "AutoPeer1p5dBLouderNoCut", true, -20.0f, -18.5f, 1.0f, 6.0f, 0.0f },
    { "AutoPeer3dBLouderSmallCut", true, -20.0f, -17.0f, 1.0f, 6.0f, smoothStep (0.2f) * 6.0f },
    { "AutoPeer5p25dBLouderHalfCut", true, -20.0f, -14.75f, 1.0f, 6.0f, 3.0f },
    { "AutoPeer9dBLouderFullCut", true, -20.0f, -11.0f, 1.0f, 6.0f, 6.0f },
    { "AutoPeer20dBLouderFullCut", true, -20.0f, 0.0f, 1.0f, 6.0f, 6.0f },
    { "AutoFullCutLimitedByKnee", true, -53.0f, -40.0f, 1.0f, 6.0f, 25.0f / 12.0f },
    // Priority mode: a counting peer cuts wherever both are audible, even when it is quieter.
    { "PriorityQuieterPeerCuts", false, -20.0f, -35.0f, 1.0f, 6.0f, 6.0f },
    { "PriorityOwnBelowGateNoCut", false, -60.0f, 0.0f, 1.0f, 6.0f, 0.0f },
    // The soft knee around -55 dB.
    { "KneeXMinus10", false, 0.0f, -65.0f, 1.0f, 18.0f, 0.0f },
    { "KneeXMinus3", false, 0.0f, -58.0f, 1.0f, 18.0f, 0.0f },
    { "KneeXMinus1p5", false, 0.0f, -56.5f, 1.0f, 18.0f, 2.25f / 12.0f },
    { "KneeX0", false, -55.0f, 0.0f, 1.0f, 18.0f, 0.75f },
    { "KneeX2p9", false, 0.0f, -52.1f, 1.0f, 18.0f, 5.9f * 5.9f / 12.0f },
    { "KneeX3", false, 0.0f, -52.0f, 1.0f, 18.0f, 3.0f },
    { "KneeX10", false, -45.0f, 0.0f, 1.0f, 18.0f, 10.0f },
    { "KneeX25LimitedByMaxCut", false, 0.0f, -30.0f, 1.0f, 18.0f, 18.0f },
    // Amount scales the knee value; the cut never exceeds the maximum cut.
    { "Amount100Settles6", false, -10.0f, 0.0f, 1.0f, 6.0f, 6.0f },
    { "Amount200DoublesKnee", false, 0.0f, -53.0f, 2.0f, 6.0f, 2.0f * 25.0f / 12.0f },
    { "Amount200StaysAtMaxCut", false, -10.0f, 0.0f, 2.0f, 6.0f, 6.0f },
    { "Amount50HalvesKnee", false, 0.0f, -45.0f, 0.5f, 6.0f, 5.0f },
    { "AmountZeroNoCut", false, -10.0f, 0.0f, 0.0f, 6.0f, 0.0f },
    { "NegativeAmountNoCut", false, -10.0f, 0.0f, -1.0f, 6.0f, 0.0f },
    { "MaxCutZeroNoCut", false, -10.0f, 0.0f, 1.0f, 0.0f, 0.0f },
};

std::string describeCut (const testing::TestParamInfo<CutRow>& info)
{
    return info.param.name;
}
} // namespace

TEST_P (CarveCut, SettlesAtTheCutItsRulesAskFor)
{
    const auto& row = GetParam();
    Carve carve;
    Settings s;
    s.autoMode = row.autoMode;
    s.amount = row.amount;
    s.maxCutDb = row.maxCutDb;
    // The mirror stays at 0, so the total gain must equal the cut alone.
    carve.configure (s, { row.ownDb, row.dominantDb, row.dominantDb });
    carve.settle();

    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_NEAR (carve.engine.gainDb[k], -row.expectedCutDb, 1.0e-4f) << "band " << k;
        EXPECT_NEAR (carve.engine.cutDb[k], -row.expectedCutDb, 1.0e-4f) << "band " << k;
        // Compared exactly: with the mirror off from the first frame, the boost has no reason to
        // leave 0, not even by a rounding error.
        EXPECT_EQ (carve.engine.boostDb[k], 0.0f) << "band " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, CarveCut, testing::ValuesIn (kCutRows), describeCut);

TEST (CarveEngine, BandsOutsideTheRangeAreNeitherCutNorBoostedAndLetGoWithTheRelease)
{
    Carve carve;
    Settings s;
    s.autoMode = false;
    // Has no effect on the first engine, whose peer is audible in every band; it matters for the
    // lone track further down.
    s.mirror = 1.0f;
    // Band 10's centre exactly on the lower end: the ends belong to the range.
    s.rangeLoHz = carve.engine.centreHz[10];
    s.rangeHiHz = 2500.0f;
    // Captures s by reference, so it follows later changes of the upper end. The lower end is
    // fixed at band 10 and does not follow rangeLoHz, which is why the last check adds its own k >
    // 16.
    const auto inRange = [&] (int k) { return k >= 10 && bw::bandCentreHz (k) <= s.rangeHiHz; };

    carve.configure (s, { -10.0f, 0.0f, 0.0f });
    carve.settle();
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (carve.engine.gainDb[k], inRange (k) ? -6.0f : 0.0f, 1.0e-4f) << "cut, band " << k;

    // A lone track: the mirror lifts exactly the in-range bands.
    Carve lone;
    // A separate engine starts without the cut settled above, so what is measured is the boost
    // alone.
    lone.configure (s, { -10.0f, bw::kNothingDb, bw::kNothingDb });
    lone.settle();
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (lone.engine.gainDb[k], inRange (k) ? 1.5f : 0.0f, 1.0e-4f) << "boost, band " << k;

    // Bands that leave a narrowed range return to 0 dB with their release times.
    s.rangeLoHz = 1000.0f;
    // Own and peer levels stay as they were; only the range moves. Bands 10 to 16 now have a
    // target of 0 dB, and since their cut shrinks, one frame must leave exactly the release
    // coefficient's share of the 6 dB.
    carve.configure (s, { -10.0f, 0.0f, 0.0f });
    carve.frames (1);
    for (int k = 10; k <= 16; ++k)
        EXPECT_NEAR (carve.engine.cutDb[k], -6.0f * carve.engine.releaseCoef[k], 1.0e-4f) << "band " << k;
    carve.settle();
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (carve.engine.gainDb[k], inRange (k) && k > 16 ? -6.0f : 0.0f, 1.0e-4f) << "band " << k;
}

TEST (CarveEngine, MirrorLiftsOnlyBandsNoOtherTrackIsAudibleIn)
{
    struct Row
    {
        const char* name;
        float mirror;
        float ownDb;
        // Level of a peer that appears in peerAll but not in peerDominant.
        float allDb;
        float expectedBoostDb;
    };
    // A level of exactly -55 dB counts as inaudible on both sides: such a peer does not block the
    // boost, and such an own level earns none. Unlike the cut, the boost has no knee, so 0.1 dB
    // above the gate already gives the full 1.5 dB.
    const Row rows[] = {
        { "mirror off", 0.0f, -20.0f, bw::kNothingDb, 0.0f },
        { "half mirror", 0.5f, -20.0f, bw::kNothingDb, 0.75f },
        { "full mirror", 1.0f, -20.0f, bw::kNothingDb, 1.5f },
        { "mirror above 100 % stays at 1.5 dB", 2.0f, -20.0f, bw::kNothingDb, 1.5f },
        { "negative mirror counts as off", -1.0f, -20.0f, bw::kNothingDb, 0.0f },
        { "another track audible", 1.0f, -20.0f, -50.0f, 0.0f },
        { "another track just at the gate", 1.0f, -20.0f, -55.0f, 1.5f },
        { "own level at the gate", 1.0f, -55.0f, bw::kNothingDb, 0.0f },
        { "own level just above the gate", 1.0f, -54.9f, bw::kNothingDb, 1.5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Carve carve;
        Settings s;
        s.autoMode = false; // the peer in peerAll has a lower priority: it never cuts, but still blocks the boost
        s.mirror = row.mirror;
        carve.configure (s, { row.ownDb, bw::kNothingDb, row.allDb });
        carve.settle();
        for (int k = 0; k < bw::kNumBands; ++k)
        {
            EXPECT_NEAR (carve.engine.gainDb[k], row.expectedBoostDb, 1.0e-4f) << "band " << k;
            // The boost itself stays within 1.5 dB, or a cut arriving later would be offset by the excess.
            EXPECT_NEAR (carve.engine.boostDb[k], row.expectedBoostDb, 1.0e-4f) << "band " << k;
            EXPECT_EQ (carve.engine.cutDb[k], 0.0f) << "band " << k;
        }
    }
}

TEST (CarveEngine, AMasterHasZeroDbInEveryBand)
{
    Carve carve;
    Settings s;
    s.autoMode = false;
    carve.configure (s, { -10.0f, 0.0f, 0.0f });
    carve.settle();
    // Guards the rest of the test: without a real cut to drop, the zeros after the switch would
    // prove nothing.
    ASSERT_LT (carve.engine.gainDb[16], -5.0f);

    // Becoming a master drops the carving at once, whatever the peers and the mirror say.
    s.master = true;
    s.mirror = 1.0f;
    carve.configure (s, { -10.0f, 0.0f, 0.0f });
    // A single frame and exact zeros show that the cut is dropped without going through the
    // release smoothing.
    carve.frames (1);
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_EQ (carve.engine.gainDb[k], 0.0f) << "band " << k;
        EXPECT_EQ (carve.engine.cutDb[k], 0.0f) << "band " << k;
        EXPECT_EQ (carve.engine.boostDb[k], 0.0f) << "band " << k;
    }
    // A lone track with full mirror would be lifted by 1.5 dB; a master must stay at 0 dB even
    // after settling.
    carve.configure (s, { -20.0f, bw::kNothingDb, bw::kNothingDb });
    carve.settle();
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_EQ (carve.engine.gainDb[k], 0.0f) << "band " << k;
}

TEST (CarveEngine, LowBandsMoveSlowerThanHighBandsAndTheBoostTakesTwiceAsLong)
{
    struct Row
    {
        float attackMs;
        float releaseMs;
        float usedAttackMs; // below 1 ms counts as 1 ms
        float usedReleaseMs;
    };
    const Row rows[] = { { 10.0f, 150.0f, 10.0f, 150.0f },
                         { 100.0f, 1000.0f, 100.0f, 1000.0f },
                         { 0.2f, 0.0f, 1.0f, 1.0f },
                         { 3.0f, 20.0f, 3.0f, 20.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "attack " << row.attackMs << " ms, release " << row.releaseMs << " ms");
        Settings s;
        s.autoMode = false;
        s.attackMs = row.attackMs;
        s.releaseMs = row.releaseMs;

        // 1 ms frames resolve even the fastest smoothing of the top band.
        constexpr int oneMsHop = 48;
        // In the top band a 1 ms attack has a constant of 0.616 ms, so one 1 ms frame leaves
        // exp(-1 / 0.616) = 0.197 of the step. A 512-sample frame would leave about 3e-8, too
        // little to recover the constant from a float.
        Carve cut (oneMsHop);
        cut.configure (s, { -10.0f, 0.0f, 0.0f });
        cut.frames (1);
        float firstCut[bw::kNumBands];
        for (int k = 0; k < bw::kNumBands; ++k)
            firstCut[k] = cut.engine.cutDb[k];
        cut.settle();
        float settledCut[bw::kNumBands];
        std::copy (std::begin (cut.engine.cutDb), std::end (cut.engine.cutDb), settledCut);
        // Removing the peer sets the target to 0 dB, so this one frame shows the release. The
        // mirror is still off here.
        cut.configure (s, { -10.0f, bw::kNothingDb, bw::kNothingDb });
        cut.frames (1);

        s.mirror = 1.0f;
        Carve boost (oneMsHop);
        boost.configure (s, { -10.0f, bw::kNothingDb, bw::kNothingDb });
        boost.frames (1);
        float firstBoost[bw::kNumBands];
        for (int k = 0; k < bw::kNumBands; ++k)
            firstBoost[k] = boost.engine.boostDb[k];
        boost.settle();
        float settledBoost[bw::kNumBands];
        std::copy (std::begin (boost.engine.boostDb), std::end (boost.engine.boostDb), settledBoost);
        // An own level of -60 dB lies below the gate, which ends the boost without a peer and
        // starts its release.
        boost.configure (s, { -60.0f, bw::kNothingDb, bw::kNothingDb });
        boost.frames (1);

        for (int k = 0; k < bw::kNumBands; ++k)
        {
            const double factor = timeFactor (k);
            // The attack starts at 0 and heads for -6 dB, so the share left is 1 - first / -6.
            // With 10 ms in band 0 the first frame reaches about -0.367 dB, leaving 0.939, which
            // turns back into 15.84 ms.
            EXPECT_NEAR (cut.timeConstantMs (1.0 - firstCut[k] / -6.0), factor * row.usedAttackMs,
                         1.0e-3 * factor * row.usedAttackMs)
                << "cut attack, band " << k;
            // A release heads for 0, so the share left is simply the value after one frame over
            // the settled value.
            EXPECT_NEAR (cut.timeConstantMs (cut.engine.cutDb[k] / settledCut[k]), factor * row.usedReleaseMs,
                         1.0e-3 * factor * row.usedReleaseMs)
                << "cut release, band " << k;
            EXPECT_NEAR (boost.timeConstantMs (1.0 - firstBoost[k] / 1.5), 2.0 * factor * row.usedAttackMs,
                         2.0e-3 * factor * row.usedAttackMs)
                << "boost attack, band " << k;
            EXPECT_NEAR (boost.timeConstantMs (boost.engine.boostDb[k] / settledBoost[k]),
                         2.0 * factor * row.usedReleaseMs, 2.0e-3 * factor * row.usedReleaseMs)
                << "boost release, band " << k;
        }

        // Literal times for one row, so that the check does not rest on timeFactor() alone.
        if (row.attackMs == 10.0f)
        {
            EXPECT_NEAR (cut.timeConstantMs (1.0 - firstCut[0] / -6.0), 15.8, 0.05);
            EXPECT_NEAR (cut.timeConstantMs (1.0 - firstCut[31] / -6.0), 6.2, 0.05);
            EXPECT_NEAR (boost.timeConstantMs (1.0 - firstBoost[0] / 1.5), 31.7, 0.1);
            EXPECT_NEAR (boost.timeConstantMs (1.0 - firstBoost[31] / 1.5), 12.3, 0.1);
        }
    }
}

TEST (CarveEngine, ANewReleaseAloneTakesEffectInTheNextBlock)
{
    Carve carve;
    Settings s;
    s.autoMode = false;
    carve.configure (s, { -10.0f, 0.0f, 0.0f });
    carve.settle();
    const float settled = carve.engine.cutDb[16];

    // The attack is unchanged, so the engine has to derive its coefficients again even when just
    // the release differs.
    s.releaseMs = 500.0f;
    carve.configure (s, { -10.0f, bw::kNothingDb, bw::kNothingDb });
    carve.frames (1);
    // The expected constant is 1.084 * 500 = 542 ms; one 10.67 ms frame leaves about 0.981 of the
    // cut.
    EXPECT_NEAR (carve.timeConstantMs (carve.engine.cutDb[16] / settled), timeFactor (16) * 500.0, 0.5);
}

TEST (CarveEngine, NonFiniteSettingsAreIgnoredAndThePreviousOnesKept)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Settings good;
    good.autoMode = false;
    good.mirror = 0.5f;

    struct Row
    {
        const char* name;
        // A member pointer lets one loop spoil any field, including those inherited from
        // CarveSettings.
        float Settings::*field;
        float value;
    };
    const Row rows[] = { { "amount", &Settings::amount, nan },        { "max cut", &Settings::maxCutDb, nan },
                         { "max cut", &Settings::maxCutDb, inf },     { "range low", &Settings::rangeLoHz, nan },
                         { "range high", &Settings::rangeHiHz, nan }, { "mirror", &Settings::mirror, nan },
                         { "attack", &Settings::attackMs, nan },      { "release", &Settings::releaseMs, -inf } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.name << " " << row.value);
        Carve carve;
        // Bands 0..15 collide with a peer, bands 16..31 are this track's alone.
        carve.configure (good, { -10.0f, 0.0f, 0.0f });
        // Edits the engine's peer levels in place, then copies them into a view, so that the later
        // applyPeerView() repeats the same levels and differs in amount or mirror at most.
        for (int k = 16; k < bw::kNumBands; ++k)
            carve.engine.peerDominantDb[k] = carve.engine.peerAllDb[k] = bw::kNothingDb;
        bw::PeerView peers;
        std::copy (std::begin (carve.engine.peerDominantDb), std::end (carve.engine.peerDominantDb),
                   peers.peerDominant);
        std::copy (std::begin (carve.engine.peerAllDb), std::end (carve.engine.peerAllDb), peers.peerAll);
        carve.settle();

        Settings bad = good;
        bad.*row.field = row.value;
        // Amount and mirror reach the engine through the peer view and the other fields through
        // applySettings(), so both calls are needed to deliver any row's bad value.
        peers.amount = bad.amount;
        peers.mirror = bad.mirror;
        carve.engine.applySettings (bad);
        carve.engine.applyPeerView (peers);
        // A fixed count of about 5.3 s, since settle() would derive its length from coefficients
        // that the bad value might have reached.
        carve.frames (500);
        for (int k = 0; k < bw::kNumBands; ++k)
            EXPECT_NEAR (carve.engine.gainDb[k], k < 16 ? -6.0f : 0.75f, 1.0e-4f) << "band " << k;
    }
}
