// The quality levels: what the "quality" parameter's raw value selects, and each level's name,
// transform and latency as the log, the status line, the parameter's choices and the host see them.
#include "engine/QualityLevels.h"
#include "engine/QualityEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

TEST (QualityLevels, ARawValueSelectsTheNearestLevelAndNoNumberSelectsStandard)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct
    {
        float raw;
        int level;
    } cases[] = {
        { 0.0f, 0 },  { 1.0f, 1 }, { 2.0f, 2 },  { 0.49f, 0 },  { 0.5f, 1 }, { 1.5f, 2 },  { -0.5f, 0 }, { 2.5f, 2 },
        { -3.0f, 0 }, { 7.0f, 2 }, { 1e30f, 2 }, { -1e30f, 0 }, { kNaN, 1 }, { -kNaN, 1 }, { kInf, 1 },  { -kInf, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bw::qualityLevelFromValue (c.raw), c.level) << c.raw;

    // The floats next to each half, where adding 0.5 in float would round up too early.
    for (const float half : { 0.5f, 1.5f })
    {
        const float below = std::nextafter (half, 0.0f), above = std::nextafter (half, 2.0f);
        for (const float raw : { below, half, above })
            EXPECT_EQ (bw::qualityLevelFromValue (raw), (int) std::lround (raw)) << raw;
    }
}

TEST (QualityLevels, EachLevelHasItsNameTransformAndLatency)
{
    const struct
    {
        int level;
        const char* name;
        int fftOrder, fftSize;
    } cases[] = {
        { 0, "Eco", 10, 1024 },
        { 1, "Standard", 11, 2048 },
        { 2, "HQ", 12, 4096 },
        // A number that is no level (an unknown display value) reads as the default level.
        { -1, "Standard", 11, 2048 },
        { 3, "Standard", 11, 2048 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        const auto& row = bw::qualityLevel (c.level);
        EXPECT_STREQ (row.name, c.name);
        EXPECT_EQ (row.fftOrder, c.fftOrder);
        EXPECT_EQ (row.fftSize, c.fftSize);
        EXPECT_EQ (bw::latencySamplesForLevel (c.level), c.fftSize);
    }

    // The engine prepares each level's stage with that level's transform.
    const auto engine = std::make_unique<bw::QualityEngine>();
    engine->prepare (44100.0, 0);
    for (int level = 0; level < bw::kNumQualityLevels; ++level)
    {
        EXPECT_EQ (engine->gains[level].fftSize, bw::kQualityLevels[level].fftSize);
    }
}
