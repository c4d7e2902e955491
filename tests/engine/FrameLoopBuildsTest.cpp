// The hand-written loops of a frame give the same floats bit for bit in every build (the baseline's
// and AVX2's), so the output does not depend on the machine: on the same input, over lengths with
// and without a remainder after the vector width, with signs, zeros, large and tiny values.
#include "engine/FrameLoops.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace bw::enginetest;

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}

// Noise with a few values of every kind the loops meet in a frame.
std::vector<float> awkward (int length, uint32_t seed)
{
    auto values = noise (length, seed, 3.0f);
    for (int i = 0; i < length; i += 7)
        values[(size_t) i] = i % 2 == 0 ? 0.0f : -values[(size_t) i] * 1.0e6f;
    for (int i = 3; i < length; i += 11)
        values[(size_t) i] *= 1.0e-20f;
    return values;
}

const int kLengths[] = { 1, 7, 8, 9, 33, 257, 1025, 2049 };
} // namespace

TEST (FrameLoopBuilds, EveryBuildGivesTheSameFloatsBitForBit)
{
    const auto builds = bw::frameLoopBuilds();
    ASSERT_FALSE (builds.empty());
    if (builds.size() == 1)
        GTEST_SKIP() << "this processor runs the baseline build only";
    const auto& baseline = builds.front();
    for (const auto& build : builds)
        for (const int length : kLengths)
        {
            SCOPED_TRACE (testing::Message() << build.name << ", " << length << " values");
            const auto in = awkward (2 * length + 2, 1), other = awkward (2 * length + 2, 2);
            const auto window = noise (length, 3, 1.0f);

            std::vector<float> expected ((size_t) length), got ((size_t) length);
            const float expectedPeak = baseline.windowAndPeak (expected.data(), window.data(), in.data(), length);
            const float peak = build.windowAndPeak (got.data(), window.data(), in.data(), length);
            EXPECT_TRUE (sameBits (got, expected)) << "windowAndPeak";
            EXPECT_EQ (peak, expectedPeak) << "windowAndPeak's peak";

            baseline.midMagnitudes (expected.data(), in.data(), other.data(), length, 0.37f);
            build.midMagnitudes (got.data(), in.data(), other.data(), length, 0.37f);
            EXPECT_TRUE (sameBits (got, expected)) << "midMagnitudes";

            auto expectedSpectrum = in, spectrum = in;
            const auto gains = noise (length, 4, 2.0f);
            baseline.applyBinGains (expectedSpectrum.data(), gains.data(), length);
            build.applyBinGains (spectrum.data(), gains.data(), length);
            EXPECT_TRUE (sameBits (spectrum, expectedSpectrum)) << "applyBinGains";

            std::vector<float> expectedPair (2 * (size_t) length), gotPair (2 * (size_t) length);
            const float expectedPairPeak =
                baseline.windowPairAndPeak (expectedPair.data(), window.data(), in.data(), other.data(), length);
            const float pairPeak =
                build.windowPairAndPeak (gotPair.data(), window.data(), in.data(), other.data(), length);
            EXPECT_TRUE (sameBits (gotPair, expectedPair)) << "windowPairAndPeak";
            EXPECT_EQ (pairPeak, expectedPairPeak) << "windowPairAndPeak's peak";

            auto expectedL = awkward (length, 5), gotL = expectedL, expectedR = awkward (length, 6), gotR = expectedR;
            baseline.overlapAddPair (expectedL.data(), expectedR.data(), in.data(), window.data(), length);
            build.overlapAddPair (gotL.data(), gotR.data(), in.data(), window.data(), length);
            EXPECT_TRUE (sameBits (gotL, expectedL) && sameBits (gotR, expectedR)) << "overlapAddPair";
        }
}

// The loops over all n complex bins of a stereo frame's transform pair bin k with bin n - k: over
// transform lengths, and all bins up to n/2 or fewer.
TEST (FrameLoopBuilds, StereoSpectrumLoopsGiveTheSameFloatsBitForBit)
{
    const auto builds = bw::frameLoopBuilds();
    if (builds.size() == 1)
        GTEST_SKIP() << "this processor runs the baseline build only";
    const auto& baseline = builds.front();
    for (const auto& build : builds)
        for (const int n : { 16, 32, 64, 1024, 4096 })
            for (const int bins : { n / 2 + 1, n / 2, 3 * n / 8 + 3, 9, 1 })
            {
                SCOPED_TRACE (testing::Message() << build.name << ", N " << n << ", " << bins << " bins");
                const auto z = awkward (2 * n, 7);
                std::vector<float> expected ((size_t) bins), got ((size_t) bins);
                baseline.pairMidMagnitudes (expected.data(), z.data(), n, bins, 0.37f);
                build.pairMidMagnitudes (got.data(), z.data(), n, bins, 0.37f);
                EXPECT_TRUE (sameBits (got, expected)) << "pairMidMagnitudes";

                auto expectedZ = z, gotZ = z;
                const auto gains = noise (n / 2 + 1, 8, 2.0f);
                baseline.applyPairBinGains (expectedZ.data(), gains.data(), n);
                build.applyPairBinGains (gotZ.data(), gains.data(), n);
                EXPECT_TRUE (sameBits (gotZ, expectedZ)) << "applyPairBinGains";
            }
}
