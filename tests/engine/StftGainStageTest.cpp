// The short-time gain stage: latency, reconstruction, dry/wet and delta listening, mono, framing.
#include "engine/StftGainStage.h"
#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"
#include "engine/FrameLoops.h"
#include "engine/StageTables.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace bw::enginetest;

// An absolute bound for samples that went through the forward and inverse transform, about 94 dB
// below full scale. Tests that compare with ASSERT_EQ instead expect no rounding at all.
constexpr float kRoundingTolerance = 2.0e-5f;

// One quality level's worth of engine, as the quality engine wires it.
struct Stage
{
    bw::SpectralGain gain;
    bw::Analyzer analyzer;
    bw::CarveEngine carve;

    explicit Stage (int order)
    {
        // The gain stage comes first because preparing it sets fftSize and hop, which the other
        // two need: at order 12 these are 4096 and 1024. A different hop in the analyzer or carve
        // would put their timing out of step with the frames.
        gain.prepare (kSampleRate, order);
        analyzer.prepare (kSampleRate, gain.fftSize, gain.hop);
        carve.prepare (kSampleRate, gain.hop);
    }

    // Works in place, so callers keep a copy of the input to compare with. The right buffer must
    // be as long as the left even in mono, and blockSize must be positive or the loop would not
    // end.
    void run (std::vector<float>& left, std::vector<float>& right, int blockSize, bool stereo, float mix, bool delta)
    {
        const int length = (int) left.size();
        for (int start = 0; start < length; start += blockSize)
        {
            // The last block may be shorter: 5120 samples in blocks of 100 make 51 full blocks and
            // one of 20.
            const int n = std::min (blockSize, length - start);
            gain.process (left.data() + start, right.data() + start, n, stereo, analyzer, carve, mix, delta);
        }
    }
};

// A carve that reacts to its own levels every frame: a peer dominates every band in priority mode.
void makeCarveReactive (bw::CarveEngine& carve)
{
    // Up to 12 dB of cut with an attack of 5 ms and a release of 50 ms, quick enough for the gains
    // to move within the few frames of a test.
    carve.applySettings (priorityCarve (12.0f, 5.0f, 50.0f));
    carve.applyPeerView (peerInEveryBand (-10.0f));
}

// The order is the base-2 logarithm of the transform length, so 10 stands for 1024 samples.
struct OrderAndBlock
{
    int order;
    int blockSize;
};

// Gives names such as N2048_block37. GoogleTest requires them to be unique and accepts only
// letters, digits and underscores here.
std::string describe (const testing::TestParamInfo<OrderAndBlock>& info)
{
    return "N" + std::to_string (1 << info.param.order) + "_block" + std::to_string (info.param.blockSize);
}

class StageAtBlockSize : public testing::TestWithParam<OrderAndBlock>
{
};

// Sizes around the hop, a quarter of the transform length, matter most: 512 and 513 at order 11,
// 1023 and 1024 at order 12. The others cover single samples, sizes that do not divide the hop,
// and blocks holding many frames, such as 4096 samples with 16 hops at order 10.
const OrderAndBlock kOrdersAndBlocks[] = { { 10, 1 },    { 10, 100 },  { 10, 256 }, { 10, 4096 },
                                           { 11, 37 },   { 11, 512 },  { 11, 513 }, { 12, 100 },
                                           { 12, 1023 }, { 12, 1024 }, { 12, 8192 } };
} // namespace

// The carve is given neither settings nor a peer, so its gains stay at 0 dB and the windowed,
// overlapping frames must add up to the plain input again.
TEST_P (StageAtBlockSize, NeutralGainsGiveTheInputDelayedByExactlyOneTransformLength)
{
    const auto [order, blockSize] = GetParam();
    const int n = 1 << order;
    Stage stage (order);
    const auto inL = noise (5 * n, 1);
    const auto inR = noise (5 * n, 2);
    auto left = inL, right = inR;

    stage.run (left, right, blockSize, true, 1.0f, false);

    for (int i = 0; i < 5 * n; ++i)
    {
        ASSERT_NEAR (left[(size_t) i], delayed (inL, i, n), kRoundingTolerance) << "sample " << i;
        ASSERT_NEAR (right[(size_t) i], delayed (inR, i, n), kRoundingTolerance) << "sample " << i;
    }
}

TEST_P (StageAtBlockSize, MixZeroGivesTheDryInputDelayedWhateverTheGains)
{
    const auto [order, blockSize] = GetParam();
    const int n = 1 << order;
    Stage stage (order);
    float gains[bw::kNumBands];
    for (int k = 0; k < bw::kNumBands; ++k)
        gains[k] = k % 2 == 0 ? -18.0f : 1.5f;
    // Neighbouring bands differ by 19.5 dB, so even a small share of the wet signal would show up
    // in the output.
    holdBandGains (stage.carve, gains);
    const auto inL = noise (4 * n, 3);
    const auto inR = noise (4 * n, 4);
    auto left = inL, right = inR;

    stage.run (left, right, blockSize, true, 0.0f, false);

    for (int i = 0; i < 4 * n; ++i)
    {
        // Exact equality: at mix zero the output has to come from a pure delay of the input,
        // because a trip through the transform would leave rounding errors.
        ASSERT_EQ (left[(size_t) i], delayed (inL, i, n)) << "sample " << i;
        ASSERT_EQ (right[(size_t) i], delayed (inR, i, n)) << "sample " << i;
    }
}

TEST_P (StageAtBlockSize, OutputDoesNotDependOnWhereBlocksStart)
{
    const auto [order, blockSize] = GetParam();
    const int n = 1 << order;
    // Samples 0 to 699 are loud, the next 1400 are about 26 dB quieter, and the pattern then
    // repeats. The period of 2100 does not line up with any hop.
    auto inL = noise (6 * n, 5);
    // Bursts make the levels and therefore the gains move from frame to frame.
    for (size_t i = 0; i < inL.size(); ++i)
        inL[i] *= (i / 700) % 3 == 0 ? 1.0f : 0.05f;
    const auto inR = noise (6 * n, 6, 0.2f);

    Stage reference (order);
    makeCarveReactive (reference.carve);
    auto refL = inL, refR = inR;
    // The reference takes the whole signal as one block, so all of its frames are run within a
    // single call.
    reference.run (refL, refR, (int) refL.size(), true, 1.0f, false);

    Stage stage (order);
    makeCarveReactive (stage.carve);
    auto left = inL, right = inR;
    stage.run (left, right, blockSize, true, 1.0f, false);

    // Compared without tolerance. A frame that started even one sample off would measure other
    // levels, move the carve differently and change the floats.
    EXPECT_EQ (left, refL);
    EXPECT_EQ (right, refR);
    // Without this guard the test could pass with gains resting at 0 dB, where the output is a
    // plain delay and a misplaced frame could go unnoticed.
    EXPECT_LT (stage.carve.gainDb[16], -0.5f) << "the carve never reacted, so framing was not exercised";
}

INSTANTIATE_TEST_SUITE_P (Engine, StageAtBlockSize, testing::ValuesIn (kOrdersAndBlocks), describe);

namespace
{
// For tests that choose their own block size and vary only the transform length.
class StageAtOrder : public testing::TestWithParam<int>
{
};

std::string describeOrder (const testing::TestParamInfo<int>& info)
{
    return "N" + std::to_string (1 << info.param);
}

// Tone A (937.5 Hz) sits inside bands 8..24, tone B (93.75 Hz) well below them.
constexpr int kToneInsideBin = 20;
// Both tones are counted in bins of a 1024-point transform at 48 kHz, and longer transforms also
// have a bin exactly there: tone A is bin 80 at order 12. The tones lie near the centres of bands
// 16 and 4, so the bins the window spreads them over stay clear of the gain step at bands 7 to 8.
constexpr int kToneOutsideBin = 2;
} // namespace

// Each tone lies where the gain is constant, so the output can be predicted as the sum of both
// delayed tones, each with its own factor.
TEST_P (StageAtOrder, BandGainsScaleTheirBandsAndDeltaPassesWhatWasRemoved)
{
    const int order = GetParam();
    const int n = 1 << order;
    const int length = 5 * n;
    const auto toneInside = binCentredSine (length, kToneInsideBin, 0.4f);
    const auto toneOutside = binCentredSine (length, kToneOutsideBin, 0.3f);
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
        input[(size_t) i] = toneInside[(size_t) i] + toneOutside[(size_t) i];

    struct Row
    {
        float bandGainDb; // in bands 8..24; 0 dB elsewhere
        bool delta;
    };
    const Row rows[] = { { 0.0f, true },   { -6.0f, false }, { -6.0f, true },
                         { -20.0f, true }, { 1.5f, false },  { 1.5f, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "gain " << row.bandGainDb << " dB, delta " << row.delta);
        // A new stage for each row, so no audio or gain from the row before is still in its
        // buffers.
        Stage stage (order);
        float gains[bw::kNumBands] = {};
        for (int k = 8; k <= 24; ++k)
            gains[k] = row.bandGainDb;
        holdBandGains (stage.carve, gains);
        auto left = input, right = input;

        stage.run (left, right, 300, true, 1.0f, row.delta);

        // A boost under delta listening passes a negative share: the content comes out inverted.
        const float passed = linearGain (row.bandGainDb);
        // At -6 dB about 0.501 passes normally and 0.499 under delta. At +1.5 dB the factor is
        // about 1.189, so delta gives -0.189.
        const float insideScale = row.delta ? 1.0f - passed : passed;
        // Bands at 0 dB pass everything, so nothing was removed there and delta leaves this tone
        // silent.
        const float outsideScale = row.delta ? 0.0f : 1.0f;
        // From 2N on, every frame that contributes lies wholly inside the tones; earlier frames
        // also see their onset, which smears energy into bins with other gains.
        for (int i = 2 * n; i < length; ++i)
        {
            const float expected =
                insideScale * delayed (toneInside, i, n) + outsideScale * delayed (toneOutside, i, n);
            ASSERT_NEAR (left[(size_t) i], expected, kRoundingTolerance) << "sample " << i;
            ASSERT_NEAR (right[(size_t) i], expected, kRoundingTolerance) << "sample " << i;
        }
    }
}

// A stereo frame transforms both channels at once, as one complex signal; each channel must still
// come out exactly as a stage given that channel alone makes it (within float rounding), nothing
// of the other leaking in: noise on one side and a tone on the other, with cuts and a boost across
// the bands, with and without delta.
TEST_P (StageAtOrder, EachStereoChannelComesOutAsThatChannelAloneWould)
{
    const int order = GetParam();
    const int n = 1 << order;
    const int length = 5 * n;
    const auto noiseSide = noise (length, 21, 0.5f);
    const auto toneSide = binCentredSine (length, kToneInsideBin, 0.4f);
    float gains[bw::kNumBands];
    // Gains run from -18 dB (band 13) to +1.5 dB (every third band) and change from band to band.
    // Leakage between channels would therefore not be hidden by uniform gains.
    for (int k = 0; k < bw::kNumBands; ++k)
        gains[k] = k % 3 == 0 ? 1.5f : -3.0f * (float) (k % 7);

    for (const bool delta : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "delta " << delta);
        // Runs the signal as the left channel of a mono stage. The second buffer is there only
        // because run takes two.
        const auto alone = [&] (const std::vector<float>& input)
        {
            Stage stage (order);
            // The gains have to be held: a reacting carve would see other levels in mono than in
            // the stereo mix, and the outputs would differ for that reason alone.
            holdBandGains (stage.carve, gains);
            auto left = input, unused = input;
            stage.run (left, unused, 300, false, 1.0f, delta);
            return left;
        };
        Stage stereo (order);
        holdBandGains (stereo.carve, gains);
        auto left = noiseSide, right = toneSide;
        stereo.run (left, right, 300, true, 1.0f, delta);

        const auto leftAlone = alone (noiseSide), rightAlone = alone (toneSide);
        for (int i = 0; i < length; ++i)
        {
            ASSERT_NEAR (left[(size_t) i], leftAlone[(size_t) i], kRoundingTolerance) << "sample " << i;
            ASSERT_NEAR (right[(size_t) i], rightAlone[(size_t) i], kRoundingTolerance) << "sample " << i;
        }
    }
}

TEST_P (StageAtOrder, DeltaListeningWithNeutralGainsIsSilent)
{
    const int n = 1 << GetParam();
    Stage stage (GetParam());
    auto left = noise (4 * n, 7), right = noise (4 * n, 8);

    // Mix 0.3 would let 70 % of the dry signal through in normal listening, so silence here also
    // shows that delta ignores the dry share.
    stage.run (left, right, 512, true, 0.3f, true);

    for (size_t i = 0; i < left.size(); ++i)
    {
        // Tighter than the rounding tolerance, because under delta a 0 dB band gives a bin gain of
        // 1 - 1 = 0. The spectrum is multiplied by zero, and no two nearly equal signals have to
        // cancel.
        ASSERT_LT (std::abs (left[i]), 1.0e-6f) << "sample " << i;
        ASSERT_LT (std::abs (right[i]), 1.0e-6f) << "sample " << i;
    }
}

TEST_P (StageAtOrder, MonoUsesTheLeftChannelAloneAndNeverTouchesRight)
{
    const int order = GetParam();
    const int n = 1 << order;
    const auto input = noise (4 * n, 9);

    Stage mono (order);
    auto left = input;
    // A constant that the stage would not produce by itself, so any write to the right buffer
    // shows.
    std::vector<float> right (input.size(), 7.0f);
    mono.run (left, right, 333, false, 1.0f, false);

    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float s) { return s == 7.0f; }));
    for (int i = 0; i < 4 * n; ++i)
        ASSERT_NEAR (left[(size_t) i], delayed (input, i, n), kRoundingTolerance) << "sample " << i;

    // The analysis sees the left signal on both sides, just as a stereo input with L = R.
    Stage stereo (order);
    auto stereoL = input, stereoR = input;
    stereo.run (stereoL, stereoR, 333, true, 1.0f, false);
    // Allows a few units in the last place, since mono and stereo frames may round differently on
    // the way to the same levels.
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_FLOAT_EQ (mono.analyzer.bandDb[k], stereo.analyzer.bandDb[k]) << "band " << k;
}

TEST_P (StageAtOrder, AFrameHappensAfterEveryHopOfSamples)
{
    const int order = GetParam();
    Stage stage (order);
    const int hop = stage.gain.hop;
    auto left = noise (5 * hop, 10), right = noise (5 * hop, 11);

    // A block shorter than a hop measures nothing yet.
    stage.gain.process (left.data(), right.data(), hop - 1, true, stage.analyzer, stage.carve, 1.0f, false);
    // The band still holds its starting value, so the loop below can recognise the first frame by
    // the change.
    EXPECT_EQ (stage.analyzer.bandDb[16], bw::kNothingDb);

    std::vector<int> frameEnds;
    float last = stage.analyzer.bandDb[16];
    // Feeds one sample at a time, beginning with the one that completes the first hop. A change of
    // band 16 marks a frame, which works because noise gives a different level each time; i + 1 is
    // the number of samples fed so far.
    for (int i = hop - 1; i < 5 * hop; ++i)
    {
        stage.gain.process (left.data() + i, right.data() + i, 1, true, stage.analyzer, stage.carve, 1.0f, false);
        if (stage.analyzer.bandDb[16] != last)
            frameEnds.push_back (i + 1);
        last = stage.analyzer.bandDb[16];
    }
    EXPECT_EQ (frameEnds, (std::vector<int>{ hop, 2 * hop, 3 * hop, 4 * hop, 5 * hop }));
}

// Compares the table with a separate calculation in double precision, taken directly from the
// formula for the band centres.
TEST_P (StageAtOrder, BinGainsFollowTheBandGainsSmoothlyAndHoldTheOuterBandsBeyondTheirCentres)
{
    const int order = GetParam();
    const int n = 1 << order;
    Stage stage (order);
    // A gain that falls by 0.5 dB per band is a straight line over log frequency, which the
    // per-bin interpolation must reproduce between the outermost centres.
    float gains[bw::kNumBands];
    for (int k = 0; k < bw::kNumBands; ++k)
        gains[k] = -0.5f * (float) k;
    holdBandGains (stage.carve, gains);

    // Both passes use the same stage with the same held gains. The second therefore also requires
    // the table to be redone when only delta changes, although no band has moved.
    for (const bool delta : { false, true })
    {
        // One hop of silence is enough, as it triggers exactly one frame and the held gains do not
        // depend on the signal.
        std::vector<float> left ((size_t) stage.gain.hop, 0.0f), right = left;
        stage.run (left, right, stage.gain.hop, true, 1.0f, delta);

        for (int i = 0; i <= n / 2; ++i)
        {
            // Bin 0 lies at 0 Hz, where the logarithm has no finite value. Raising it to 1 Hz
            // changes nothing, since everything below the lowest centre is clamped to band 0
            // anyway.
            const double f = std::max (kSampleRate * i / n, 1.0);
            // The 32 bands divide 40 Hz to 18 kHz (a ratio of 450) evenly over log frequency, and
            // the -0.5 puts whole numbers on the band centres. For 937.5 Hz the position is about
            // 16.02, so the gain is -8.01 dB or about 0.398.
            const double bandPosition = 32.0 * std::log (f / 40.0) / std::log (450.0) - 0.5;
            const double gainDb = -0.5 * std::clamp (bandPosition, 0.0, 31.0);
            const double linear = std::pow (10.0, gainDb / 20.0);
            ASSERT_NEAR (stage.gain.binGain[(size_t) i], delta ? 1.0 - linear : linear, 2.0e-5)
                << "bin " << i << " at " << f << " Hz, delta " << delta;
        }
    }
}

// A frame works out again only the bins of bands whose gains moved. Moves of one band, of
// neighbours, of the outermost bands, of a zero's sign and of all at once must each leave the
// table bit for bit as one worked out afresh.
TEST_P (StageAtOrder, ABinGainTableRedoneWhereBandsMovedIsTheOneWorkedOutAfresh)
{
    const int order = GetParam();
    const auto tables = bw::StageTables::get (kSampleRate, order, 1.0f);
    const int bins = (1 << order) / 2 + 1;
    // Works out every bin from the band gains alone, without using the earlier table, and so
    // serves as the reference for the partial update.
    const auto afresh = [&] (std::vector<float>& table, const float* db, bool delta)
    { bw::bandGainsToBinGains (table.data(), db, tables->bandBinStart, tables->binFrac.data(), bins, delta); };

    // Seeded with the order, so a failing step comes back the same on the next run.
    std::mt19937 random ((uint32_t) order);
    std::uniform_real_distribution<float> gainDb (-12.0f, 1.5f);
    std::uniform_int_distribution<int> band (0, bw::kNumBands - 1);
    for (const bool delta : { false, true })
    {
        float previous[bw::kNumBands];
        for (auto& g : previous)
            g = gainDb (random);
        std::vector<float> table ((size_t) bins), expected ((size_t) bins);
        // updateBinGains only touches bins of bands that moved, so the table must match the
        // previous gains before the first step.
        afresh (table, previous, delta);

        for (int step = 0; step < 40; ++step)
        {
            float next[bw::kNumBands];
            std::copy (std::begin (previous), std::end (previous), std::begin (next));
            // Steps 0 to 6 are chosen edge cases and the remaining 33 are random. Each builds on
            // the gains and the table left by the one before, so an error in a bin left alone
            // would persist and be found.
            switch (step)
            {
                case 0:
                    next[bw::kNumBands - 1] -= 1.0f;
                    break;
                case 1:
                    next[0] -= 1.0f;
                    break;
                case 2:
                    next[bw::kNumBands - 2] += 0.5f;
                    break;
                case 3:
                    next[7] = next[8] = 0.0f;
                    break;
                // Needs step 3, which left band 8 at +0.0. The two zeros compare equal but differ
                // in their bits, so this covers a move that an ordinary comparison cannot see.
                case 4:
                    next[8] = -0.0f;
                    break;
                // Nothing moves, and the table must stay as it is.
                case 5:
                    break;
                case 6:
                    for (auto& g : next)
                        g = gainDb (random);
                    break;
                default:
                    // Redraws one to four bands: step 8 makes one draw and step 7 makes four. The
                    // same band may be drawn twice.
                    for (int moves = step % 4; moves >= 0; --moves)
                        next[band (random)] = gainDb (random);
            }
            bw::updateBinGains (table.data(), next, previous, tables->bandBinStart, tables->binFrac.data(), bins,
                                delta);
            afresh (expected, next, delta);
            // Compares bits and not values, so +0.0 and -0.0 count as different; the iterator
            // gives the first bin that differs.
            const auto differs =
                std::mismatch (table.begin(), table.end(), expected.begin(),
                               [] (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; });
            ASSERT_EQ (differs.first, table.end())
                << "step " << step << ", delta " << delta << ": bin " << (differs.first - table.begin());
            // The table now belongs to the new gains, so they become the previous ones. Passing
            // older gains next time would make the update miss or misjudge moves.
            std::copy (std::begin (next), std::end (next), std::begin (previous));
        }
    }
}

TEST_P (StageAtOrder, MixStartsAtItsValueAndThenGlidesOverTwentyMilliseconds)
{
    const int n = 1 << GetParam();
    Stage stage (GetParam());
    float gains[bw::kNumBands];
    fillBands (gains, -20.0f);
    holdBandGains (stage.carve, gains);
    const float wetShare = linearGain (-20.0f);
    // The time for a full change from 0 to 1. The glide has a fixed slope, so going from 0.3 to 1
    // takes only 0.7 * 960 = 672 samples.
    const int rampSamples = 960; // 20 ms at 48 kHz

    const auto input = noise (n + 2000, 12);
    auto left = input, right = input;
    // The change comes 500 samples after the input starts to appear at the output, so the steady
    // mix before it is checked as well.
    const int first = n + 500;
    // The first mix a prepared stage receives must apply at once; a glide towards 0.3 from another
    // value would show in the samples from n on.
    stage.gain.process (left.data(), right.data(), first, true, stage.analyzer, stage.carve, 0.3f, false);
    stage.gain.process (left.data() + first, right.data() + first, 1500, true, stage.analyzer, stage.carve, 1.0f,
                        false);

    for (int i = n; i < n + 2000; ++i)
    {
        float mix = 0.3f;
        // The sample at the switch already takes the first step of 1/960, hence the + 1.
        if (i >= first)
            mix = std::min (0.3f + (float) (i - first + 1) / (float) rampSamples, 1.0f);
        // At mix 0.3 and a wet share of 0.1 the factor is 0.3 * 0.1 + 0.7 = 0.73, and it falls to
        // 0.1 once the glide is over.
        const float expected = delayed (input, i, n) * (mix * wetShare + (1.0f - mix));
        ASSERT_NEAR (left[(size_t) i], expected, 1.0e-4f) << "sample " << i;
    }
}

TEST_P (StageAtOrder, AFullScaleBinCentredSineMeasuresOneOnItsBinInTheMidSignal)
{
    const int order = GetParam();
    const int n = 1 << order;
    // The bin number grows with the transform length, from 20 to 40 and 80, while the frequency
    // stays at 937.5 Hz.
    const int bin = kToneInsideBin * n / 1024;
    Stage stage (order);
    // Two transform lengths, so the last frame, whose magnitudes are read below, lies wholly
    // inside the sine and does not see its onset.
    const auto sine = binCentredSine (2 * n, kToneInsideBin, 1.0f);
    auto left = sine, right = sine;
    stage.run (left, right, n, true, 1.0f, false);

    // The periodic Hann window spreads a bin-centred sine over its bin and half of it over each neighbour.
    EXPECT_NEAR (stage.gain.magnitude[(size_t) bin], 1.0f, 1.0e-4f);
    EXPECT_NEAR (stage.gain.magnitude[(size_t) bin - 1], 0.5f, 1.0e-4f);
    EXPECT_NEAR (stage.gain.magnitude[(size_t) bin + 1], 0.5f, 1.0e-4f);
    EXPECT_LT (stage.gain.magnitude[(size_t) bin + 2], 1.0e-4f);

    // Opposite channels cancel in the mid signal.
    Stage opposite (order);
    auto inverted = sine;
    for (auto& s : inverted)
        s = -s;
    // The first run overwrote left with its output, so the sine has to be put back.
    left = sine;
    opposite.run (left, inverted, n, true, 1.0f, false);
    EXPECT_LT (*std::max_element (opposite.gain.magnitude.begin(), opposite.gain.magnitude.end()), 1.0e-5f);
}

TEST_P (StageAtOrder, AudioAndLevelsRecoverFromANonFiniteBurst)
{
    const int order = GetParam();
    const int n = 1 << order;
    const int length = 12 * n;
    // The odd offset puts the burst inside a hop and not on a frame boundary.
    const int burstAt = 3 * n + 17;
    const auto clean = noise (length, 13);
    auto input = clean;
    input[(size_t) burstAt] = std::numeric_limits<float>::quiet_NaN();
    input[(size_t) burstAt + 5] = std::numeric_limits<float>::infinity();

    Stage stage (order);
    auto left = input, right = input;
    stage.run (left, right, 256, true, 1.0f, false);
    // A second stage gets the same noise without the burst, as the measure of what the levels
    // should have returned to.
    Stage reference (order);
    auto refL = clean, refR = clean;
    reference.run (refL, refR, 256, true, 1.0f, false);

    // Every frame that saw the burst has left the output two transform lengths later.
    for (int i = burstAt + 5 + 2 * n; i < length; ++i)
        ASSERT_NEAR (left[(size_t) i], delayed (input, i, n), kRoundingTolerance) << "sample " << i;
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        // Levels carried from frame to frame would stay non-finite for good once a NaN got into
        // them, so this shows that none was kept.
        ASSERT_TRUE (std::isfinite (stage.analyzer.bandDb[k])) << "band " << k;
        // The frames around the burst may have measured something else, so 1 dB is allowed for
        // what remains of that after nearly nine transform lengths.
        EXPECT_NEAR (stage.analyzer.bandDb[k], reference.analyzer.bandDb[k], 1.0f) << "band " << k;
    }
}

TEST_P (StageAtOrder, ANonFiniteMixPlaysDryAndAValidOneTakesOverAgain)
{
    const int n = 1 << GetParam();
    Stage stage (GetParam());
    float gains[bw::kNumBands];
    fillBands (gains, -20.0f);
    holdBandGains (stage.carve, gains);

    const auto input = noise (4 * n, 14);
    auto left = input, right = input;
    // NaN is the very first mix this stage sees, so there is no earlier valid value it could fall
    // back on.
    stage.gain.process (left.data(), right.data(), 2 * n, true, stage.analyzer, stage.carve,
                        std::numeric_limits<float>::quiet_NaN(), false);
    stage.gain.process (left.data() + 2 * n, right.data() + 2 * n, 2 * n, true, stage.analyzer, stage.carve, 1.0f,
                        false);

    // Exact equality shows that the dry delay alone is heard, with no wet share and no NaN
    // reaching the samples.
    for (int i = 0; i < 2 * n; ++i)
        ASSERT_EQ (left[(size_t) i], delayed (input, i, n)) << "sample " << i;
    // 20 ms later the glide to fully wet is over.
    for (int i = 2 * n + 960; i < 4 * n; ++i)
        ASSERT_NEAR (left[(size_t) i], linearGain (-20.0f) * delayed (input, i, n), kRoundingTolerance)
            << "sample " << i;
}

// The orders of the three quality levels: 1024, 2048 and 4096 samples.
INSTANTIATE_TEST_SUITE_P (Engine, StageAtOrder, testing::Values (10, 11, 12), describeOrder);

// Order 14 would mean 16384 samples. The limit must apply to everything derived from the order, so
// the hop and the 4096 / 2 + 1 = 2049 bin gains are checked along with the length.
TEST (SpectralGain, TransformOrdersAboveTwelveAreTreatedAsTwelve)
{
    bw::SpectralGain gain;
    gain.prepare (kSampleRate, 14);
    EXPECT_EQ (gain.fftSize, 4096);
    EXPECT_EQ (gain.hop, 1024);
    EXPECT_EQ (gain.binGain.size(), 2049u);
}
