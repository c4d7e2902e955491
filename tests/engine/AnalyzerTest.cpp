// The band analyzer: which bins feed which band, stand-ins for empty bands, and level smoothing.
#include "engine/Analyzer.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace bw::enginetest;

// Feeds the same magnitude spectrum for a number of frames.
void feed (bw::Analyzer& analyzer, const std::vector<float>& magnitude, int frames)
{
    for (int f = 0; f < frames; ++f)
        analyzer.updateBands (magnitude.data());
}

std::vector<float> spectrumWith (const bw::Analyzer& analyzer, std::initializer_list<int> bins, float value = 1.0f)
{
    std::vector<float> magnitude ((size_t) analyzer.numBins, 0.0f);
    for (int b : bins)
        magnitude[(size_t) b] = value;
    return magnitude;
}

// Which band a bin feeds, seen from the levels: the band that one frame holding this bin alone at
// full scale raises above the level of a silent frame, leaving out bands that borrow the bin as
// their stand-in. -1 when it feeds none.
class BinBands
{
public:
    explicit BinBands (const bw::Analyzer& preparedIn) : prepared (preparedIn), quiet (preparedIn)
    {
        feed (quiet, spectrumWith (prepared, {}), 1);
    }

    int bandOf (int bin) const
    {
        bw::Analyzer probe = prepared;
        feed (probe, spectrumWith (prepared, { bin }), 1);
        int band = -1;
        for (int k = 0; k < bw::kNumBands; ++k)
            if (probe.bandDb[k] != quiet.bandDb[k] && prepared.fallbackBin[k] != bin)
            {
                EXPECT_EQ (band, -1) << "bin " << bin << " feeds bands " << band << " and " << k;
                band = k;
            }
        return band;
    }

private:
    const bw::Analyzer& prepared;
    bw::Analyzer quiet;
};
} // namespace

TEST (Analyzer, EmptyLowBandsBorrowTheNearestBinAt48kHz)
{
    struct Row
    {
        int fftSize;
        std::map<int, int> fallbackOfBand; // band -> bin; every other band has bins of its own
    };
    const Row rows[] = { { 1024, { { 1, 1 }, { 2, 1 }, { 3, 2 }, { 5, 2 }, { 7, 4 } } },
                         { 2048, { { 1, 2 }, { 3, 3 } } },
                         { 4096, {} } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "FFT " << row.fftSize);
        bw::Analyzer analyzer;
        analyzer.prepare (kSampleRate, row.fftSize, row.fftSize / 4);
        for (int k = 0; k < bw::kNumBands; ++k)
        {
            const auto it = row.fallbackOfBand.find (k);
            EXPECT_EQ (analyzer.fallbackBin[k], it == row.fallbackOfBand.end() ? -1 : it->second) << "band " << k;
        }

        // A band without bins reports its stand-in's level; the others stay silent.
        for (const auto& [band, bin] : row.fallbackOfBand)
        {
            bw::Analyzer probe;
            probe.prepare (kSampleRate, row.fftSize, row.fftSize / 4);
            feed (probe, spectrumWith (probe, { bin }), 200);
            EXPECT_NEAR (probe.bandDb[band], 0.0f, 1.0e-3f) << "band " << band;
            EXPECT_NEAR (probe.bandDb[16], bw::kSilenceDb, 1.0e-2f);
        }
    }
}

TEST (Analyzer, OnlyBinsFrom40HzUpToBelow18kHzBelongToABand)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int fftSize : { 1024, 2048, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, FFT " << fftSize);
            bw::Analyzer analyzer;
            analyzer.prepare (rate, fftSize, fftSize / 4);
            ASSERT_EQ (analyzer.numBins, fftSize / 2 + 1);
            const BinBands bins (analyzer);
            for (int i = 0; i < analyzer.numBins; ++i)
            {
                const double f = i * rate / fftSize;
                int expected = -1;
                if (f >= 40.0 && f < 18000.0)
                    expected = (int) std::floor (32.0 * std::log (f / 40.0) / std::log (450.0) + 1.0e-9);
                ASSERT_EQ (bins.bandOf (i), expected) << "bin " << i << " at " << f << " Hz";
                // Frames work out only the magnitudes below binsRead.
                if (expected >= 0)
                    ASSERT_LT (i, analyzer.binsRead) << "bin " << i << " of band " << expected;
            }
            for (int k = 0; k < bw::kNumBands; ++k)
                ASSERT_LT (analyzer.fallbackBin[k], analyzer.binsRead) << "band " << k;
            ASSERT_LE (analyzer.binsRead, analyzer.numBins);
        }

    // At 4096 every band has bins, so energy below 40 Hz and from 18 kHz up reaches no band.
    bw::Analyzer analyzer;
    analyzer.prepare (kSampleRate, 4096, 1024);
    ASSERT_EQ (BinBands (analyzer).bandOf (1536), -1) << "18000 Hz itself lies outside the top band";
    std::vector<float> outside ((size_t) analyzer.numBins, 0.0f);
    for (int i = 0; i < analyzer.numBins; ++i)
        if (i * kSampleRate / 4096 < 40.0 || i * kSampleRate / 4096 >= 18000.0)
            outside[(size_t) i] = 1.0f;
    feed (analyzer, outside, 200);
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (analyzer.bandDb[k], bw::kSilenceDb, 1.0e-2f) << "band " << k;
}

TEST (Analyzer, BandLevelIsTheSummedEnergyOfItsBins)
{
    bw::Analyzer analyzer;
    analyzer.prepare (kSampleRate, 4096, 1024);
    // Band 20 (about 2.3 kHz) spans several bins at 4096: a full-scale bin gives 0 dB, two give +3 dB.
    int first = -1, count = 0;
    const BinBands bins (analyzer);
    for (int i = 0; i < analyzer.numBins; ++i)
        if (bins.bandOf (i) == 20)
        {
            first = first < 0 ? i : first;
            ++count;
        }
    ASSERT_GE (count, 2);
    feed (analyzer, spectrumWith (analyzer, { first, first + 1 }), 200);
    EXPECT_NEAR (analyzer.bandDb[20], 10.0f * std::log10 (2.0f), 1.0e-3f);
    feed (analyzer, spectrumWith (analyzer, { first }, 0.5f), 400);
    EXPECT_NEAR (analyzer.bandDb[20], 20.0f * std::log10 (0.5f), 1.0e-3f);
}

TEST (Analyzer, TransformsAbove4096UseThe4096Tables)
{
    bw::Analyzer big, reference;
    big.prepare (kSampleRate, 8192, 2048);
    reference.prepare (kSampleRate, 4096, 2048);
    EXPECT_EQ (big.numBins, 2049);
    const BinBands bigBins (big), referenceBins (reference);
    for (int i = 0; i < reference.numBins; ++i)
        ASSERT_EQ (bigBins.bandOf (i), referenceBins.bandOf (i)) << "bin " << i;
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_EQ (big.fallbackBin[k], reference.fallbackBin[k]) << "band " << k;
}

namespace
{
struct Framing
{
    int fftSize;
    int hop;
};

class AnalyzerSmoothing : public testing::TestWithParam<Framing>
{
};

std::string describeFraming (const testing::TestParamInfo<Framing>& info)
{
    return "N" + std::to_string (info.param.fftSize) + "_hop" + std::to_string (info.param.hop);
}
} // namespace

TEST_P (AnalyzerSmoothing, LevelsRiseWith10msAndFallWith150msTowardsSilence)
{
    const auto [fftSize, hop] = GetParam();
    const double frameSeconds = hop / kSampleRate;
    bw::Analyzer analyzer;
    analyzer.prepare (kSampleRate, fftSize, hop);
    for (float level : analyzer.bandDb)
        ASSERT_EQ (level, bw::kNothingDb);

    const std::vector<float> silence ((size_t) analyzer.numBins, 0.0f);
    const std::vector<float> loud ((size_t) analyzer.numBins, 1.0f);
    feed (analyzer, silence, 400);
    for (float level : analyzer.bandDb)
        ASSERT_NEAR (level, bw::kSilenceDb, 1.0e-2f);

    // The share of the step still left after n frames is exp(-n t / tau).
    const auto remaining = [&] (int k, float from, float to) { return (analyzer.bandDb[k] - to) / (from - to); };
    feed (analyzer, loud, 400);
    float settled[bw::kNumBands];
    std::copy (std::begin (analyzer.bandDb), std::end (analyzer.bandDb), settled);

    const int riseFrames = std::max (1, (int) std::lround (0.010 / frameSeconds));
    feed (analyzer, silence, 400);
    feed (analyzer, loud, riseFrames);
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (remaining (k, bw::kSilenceDb, settled[k]), std::exp (-riseFrames * frameSeconds / 0.010), 1.0e-4)
            << "band " << k;

    const int fallFrames = (int) std::lround (0.150 / frameSeconds);
    feed (analyzer, loud, 400);
    feed (analyzer, silence, fallFrames);
    for (int k = 0; k < bw::kNumBands; ++k)
        EXPECT_NEAR (remaining (k, settled[k], bw::kSilenceDb), std::exp (-fallFrames * frameSeconds / 0.150), 1.0e-4)
            << "band " << k;
}

// 480 samples are 10 ms: one frame is one rise time constant and 15 frames one fall time constant,
// so that row checks the 63 % points directly.
INSTANTIATE_TEST_SUITE_P (Engine, AnalyzerSmoothing,
                          testing::Values (Framing{ 1024, 256 }, Framing{ 2048, 512 }, Framing{ 4096, 1024 },
                                           Framing{ 2048, 480 }),
                          describeFraming);

TEST (Analyzer, AFrameWithNonFiniteMagnitudesLeavesTheLevelsWhereTheyWere)
{
    bw::Analyzer analyzer;
    analyzer.prepare (kSampleRate, 2048, 512);
    feed (analyzer, std::vector<float> ((size_t) analyzer.numBins, 0.1f), 200);
    float before[bw::kNumBands];
    std::copy (std::begin (analyzer.bandDb), std::end (analyzer.bandDb), before);

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        std::vector<float> magnitude ((size_t) analyzer.numBins, bad);
        feed (analyzer, magnitude, 3);
        for (int k = 0; k < bw::kNumBands; ++k)
            EXPECT_EQ (analyzer.bandDb[k], before[k]) << "band " << k;
    }

    // A frame that is bad in one bin only keeps just the band of that bin.
    auto partly = std::vector<float> ((size_t) analyzer.numBins, 0.0f);
    partly[200] = std::numeric_limits<float>::quiet_NaN();
    feed (analyzer, partly, 1);
    const int badBand = BinBands (analyzer).bandOf (200);
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        if (k == badBand)
            EXPECT_EQ (analyzer.bandDb[k], before[k]);
        else
            EXPECT_LT (analyzer.bandDb[k], before[k]) << "band " << k;
    }
}
