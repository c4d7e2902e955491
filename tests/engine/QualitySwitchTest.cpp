// Changing the quality level while audio runs: no gap, a linear cross-fade, priming from the dry input.
#include "engine/QualityEngine.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bw::enginetest;

constexpr float kTolerance = 2.0e-5f;

// A level's transform length, which is the delay the engine must have there: the latency the host
// is told for it.
int fftSize (int level)
{
    return bw::latencySamplesForLevel (level);
}

// Drives the engine the way the audio callback does: level change first, then the block's
// settings on the level that is current after it, then the audio.
class Host
{
public:
    explicit Host (int level) : engine (std::make_unique<bw::QualityEngine>()) { engine->prepare (kSampleRate, level); }

    // A peer dominating every band in priority mode: with a loud input every band settles at the
    // maximum cut of 6 dB.
    void carveEverything() { cutting = true; }

    void run (std::vector<float>& left, std::vector<float>& right, int from, int count, int level, bool stereo,
              float mix, bool delta)
    {
        if (level != engine->currentLevel)
            engine->switchLevel (level);
        if (cutting)
        {
            engine->currentCarve().applySettings (priorityCarve (6.0f, 1.0f, 50.0f));
            engine->currentCarve().applyPeerView (peerInEveryBand (0.0f, 2.0f));
        }
        engine->process (left.data() + from, right.data() + from, count, stereo, mix, delta);
    }

    std::unique_ptr<bw::QualityEngine> engine;
    bool cutting = false;
};

struct SwitchRow
{
    int from;
    int to;
    int blockSize;
    bool stereo;
    float mix;
    bool delta;
    bool emptyBlockFirst; // a block without samples carries the switch; the fade waits for audio
};

std::string describeSwitch (const testing::TestParamInfo<SwitchRow>& info)
{
    const auto& r = info.param;
    return std::to_string (fftSize (r.from)) + "to" + std::to_string (fftSize (r.to)) + "_block" +
           std::to_string (r.blockSize) + (r.stereo ? "" : "_mono") + (r.mix < 1.0f ? "_dry" : "") +
           (r.delta ? "_delta" : "") + (r.emptyBlockFirst ? "_afterEmptyBlock" : "");
}

class QualitySwitch : public testing::TestWithParam<SwitchRow>
{
};

const SwitchRow kSwitchRows[] = {
    { 1, 0, 100, true, 1.0f, false, false },  { 1, 2, 4096, true, 1.0f, false, false },
    { 0, 2, 100, true, 1.0f, false, false },  { 2, 0, 4096, true, 1.0f, false, false },
    { 0, 1, 333, true, 1.0f, false, false },  { 2, 1, 512, false, 1.0f, false, false },
    { 1, 2, 100, false, 1.0f, false, false }, { 0, 2, 777, true, 0.0f, false, false },
    { 2, 0, 100, true, 1.0f, true, false },   { 1, 0, 4096, true, 1.0f, true, false },
    { 1, 2, 100, true, 1.0f, false, true },
};
} // namespace

TEST_P (QualitySwitch, OutputMovesToTheNewDelayThroughALinearCrossFadeWithoutAGap)
{
    const auto row = GetParam();
    const int oldDelay = fftSize (row.from), newDelay = fftSize (row.to);
    // Steady audio long enough for every level's history, then the switch, then several new
    // transform lengths of audio to show the new level keeps going on its own.
    const int blocksBefore = (3 * 4096 + 1000) / row.blockSize + 1;
    const int switchAt = blocksBefore * row.blockSize;
    const int length = switchAt + 3 * 8192;
    const auto inL = noise (length, 21), inR = noise (length, 22);
    auto left = inL, right = inR;
    std::vector<float> sentinel ((size_t) length, 7.0f);
    auto& outR = row.stereo ? right : sentinel;

    Host host (row.from);
    for (int b = 0; b < blocksBefore; ++b)
        host.run (left, outR, b * row.blockSize, row.blockSize, row.from, row.stereo, row.mix, row.delta);
    if (row.emptyBlockFirst)
        host.run (left, outR, switchAt, 0, row.to, row.stereo, row.mix, row.delta);
    for (int start = switchAt; start < length; start += row.blockSize)
        host.run (left, outR, start, std::min (row.blockSize, length - start), row.to, row.stereo, row.mix, row.delta);
    EXPECT_EQ (host.engine->currentLevel, row.to);
    EXPECT_EQ (host.engine->previousLevel, -1);

    // With neutral gains the wet path is the input delayed; under delta listening it is silence.
    const float scale = row.delta ? 0.0f : 1.0f;
    const int fade = std::min (row.blockSize, 512);
    const auto check = [&] (const std::vector<float>& in, const std::vector<float>& out, const char* channel)
    {
        for (int i = 0; i < length; ++i)
        {
            float expected = scale * delayed (in, i, newDelay);
            if (i < switchAt)
            {
                expected = scale * delayed (in, i, oldDelay);
            }
            else if (i < switchAt + fade)
            {
                const float g = (float) (i - switchAt + 1) / (float) (fade + 1);
                expected = g * scale * delayed (in, i, newDelay) + (1.0f - g) * scale * delayed (in, i, oldDelay);
            }
            ASSERT_NEAR (out[(size_t) i], expected, kTolerance)
                << channel << " sample " << i - switchAt << " after the switch";
        }
    };
    check (inL, left, "left");
    if (row.stereo)
        check (inR, right, "right");
    else
        EXPECT_TRUE (std::all_of (sentinel.begin(), sentinel.end(), [] (float s) { return s == 7.0f; }));
}

INSTANTIATE_TEST_SUITE_P (Engine, QualitySwitch, testing::ValuesIn (kSwitchRows), describeSwitch);

TEST (QualityEngine, TheNewLevelIsPrimedFromTheDryInputNotFromTheOldLevelsOutput)
{
    struct Row
    {
        int from;
        int to;
    };
    for (const auto [from, to] : { Row{ 0, 2 }, Row{ 2, 0 }, Row{ 1, 0 } })
    {
        SCOPED_TRACE (testing::Message() << fftSize (from) << " to " << fftSize (to));
        constexpr int block = 256;
        const int switchAt = 40 * 1024;
        const int length = switchAt + 2 * 8192;
        const auto inL = noise (length, 31, 0.9f), inR = noise (length, 32, 0.9f);
        auto left = inL, right = inR;

        Host host (from);
        host.carveEverything();
        for (int start = 0; start < switchAt; start += block)
            host.run (left, right, start, block, from, true, 1.0f, false);
        for (int k = 0; k < bw::kNumBands; ++k)
            ASSERT_NEAR (host.engine->currentCarve().gainDb[k], -6.0f, 1.0e-3f) << "the cut has not settled";
        for (int start = switchAt; start < length; start += block)
            host.run (left, right, start, block, to, true, 1.0f, false);

        // Both levels cut 6 dB; output drawn from the old level would be cut twice and delayed by both.
        const float cut = linearGain (host.engine->currentCarve().gainDb[16]);
        for (int i = switchAt - 2048; i < length; ++i)
        {
            const float g = std::clamp ((float) (i - switchAt + 1) / (float) (block + 1), 0.0f, 1.0f);
            const float expected =
                cut * (g * delayed (inL, i, fftSize (to)) + (1.0f - g) * delayed (inL, i, fftSize (from)));
            ASSERT_NEAR (left[(size_t) i], expected, 1.0e-4f) << "sample " << i - switchAt << " after the switch";
        }
    }
}

TEST (QualityEngine, PreparingStartsCleanlyAtThePreparedLevel)
{
    for (const int level : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "level " << level);
        // Earlier audio and a pending switch, both of which a new prepare must forget.
        Host host (1);
        auto oldL = noise (20000, 41), oldR = noise (20000, 42);
        host.run (oldL, oldR, 0, 20000, 1, true, 1.0f, false);
        host.engine->switchLevel (level == 2 ? 0 : 2);
        host.engine->prepare (kSampleRate, level);
        EXPECT_EQ (host.engine->currentLevel, level);
        EXPECT_EQ (host.engine->previousLevel, -1);

        // The first block after it is the prepared level alone, starting from silence.
        const auto inL = noise (8192, 43), inR = noise (8192, 44);
        auto left = inL, right = inR;
        host.run (left, right, 0, 1500, level, true, 1.0f, false);
        // A switch soon after is primed from the new audio only, not from what came before prepare.
        const int next = (level + 1) % 3;
        for (int start = 1500; start < 8192; start += 500)
            host.run (left, right, start, std::min (500, 8192 - start), next, true, 1.0f, false);

        for (int i = 0; i < 8192; ++i)
        {
            float expected = delayed (inL, i, fftSize (level));
            if (i >= 1500)
            {
                const float g = std::min ((float) (i - 1500 + 1) / 501.0f, 1.0f);
                expected = g * delayed (inL, i, fftSize (next)) + (1.0f - g) * expected;
            }
            ASSERT_NEAR (left[(size_t) i], expected, kTolerance) << "sample " << i;
        }
    }
}

TEST (QualityEngine, TheMeasuredLevelsAndCarveSettingsCarryOverToTheNewLevel)
{
    Host host (1);
    host.carveEverything();
    auto left = noise (30000, 51, 0.9f), right = noise (30000, 52, 0.9f);
    host.run (left, right, 0, 30000, 1, true, 1.0f, false);
    const bw::Analyzer before = host.engine->currentAnalyzer();
    const bw::CarveEngine carveBefore = host.engine->currentCarve();

    host.engine->switchLevel (2);
    const auto& analyzer = host.engine->currentAnalyzer();
    const auto& carve = host.engine->currentCarve();
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        EXPECT_EQ (analyzer.bandDb[k], before.bandDb[k]) << "band " << k;
        EXPECT_EQ (carve.gainDb[k], carveBefore.gainDb[k]) << "band " << k;
        EXPECT_EQ (carve.peerDominantDb[k], 0.0f) << "band " << k;
    }
    EXPECT_EQ (carve.amount, 2.0f);
    EXPECT_FALSE (carve.autoMode);
    // Attack 1 ms and release 50 ms, recomputed for the new level's 1024-sample hop.
    EXPECT_FLOAT_EQ (carve.releaseCoef[0], (float) std::exp (-(1024.0 / kSampleRate) / (carve.timeFactor[0] * 0.050)));
}

TEST (QualityEngine, TheDryWetBalanceCarriesAcrossASwitch)
{
    // Every level holds a 20 dB cut, so wet and dry differ and the balance between them is audible.
    Host host (0);
    float gains[bw::kNumBands];
    fillBands (gains, -20.0f);
    for (auto& carve : host.engine->carves)
        holdBandGains (carve, gains);
    const float wetShare = linearGain (-20.0f);

    // Level 0 last ran fully wet; by the time it comes back the mix has long settled at 30 %.
    const int length = 40000;
    const auto input = noise (length, 61);
    auto left = input, right = input;
    host.run (left, right, 0, 10000, 0, true, 1.0f, false);
    host.run (left, right, 10000, 5000, 1, true, 1.0f, false);
    host.run (left, right, 15000, 15000, 1, true, 0.3f, false);
    for (int start = 30000; start < length; start += 500)
        host.run (left, right, start, 500, 0, true, 0.3f, false);

    const float balance = 0.3f * wetShare + 0.7f;
    for (int i = 30000; i < length; ++i)
    {
        const float g = std::min ((float) (i - 30000 + 1) / 501.0f, 1.0f);
        const float expected = balance * (g * delayed (input, i, 1024) + (1.0f - g) * delayed (input, i, 2048));
        ASSERT_NEAR (left[(size_t) i], expected, kTolerance) << "sample " << i - 30000 << " after the switch";
    }
}
