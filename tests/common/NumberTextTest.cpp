// Numbers typed into a host's value box are read as the framework reads them, minus its
// integer overflow on absurd digit runs.
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (NumberText, ReadsTheLeadingNumberLikeTheFrameworkAndSurvivesAbsurdInput)
{
    const char* sameAsFramework[] = { "6.0 dB", "  150.0 ms", "-3", "+2.5", "1.5k", "1,5K", ".25", "1e3", "1E-2x",
                                      "abc", "", "0", "007", "1e", "1e+", "12.5.6", "-0", "1e308", "1e309", "1e-400" };
    for (const char* text : sameAsFramework)
    {
        SCOPED_TRACE (text);
        const auto expected = juce::String (text).getDoubleValue();
        const auto got = bw::readLeadingDouble (text);
        if (std::isinf (expected))
            EXPECT_EQ (got, expected);
        else
            EXPECT_DOUBLE_EQ (got, expected);
    }

    const struct
    {
        const char* text;
        double expected;
    } absurd[] = {
        { "1e993333333333333339999", std::numeric_limits<double>::infinity() },
        { "-1e00000000000000000000000000005", -1.0e5 },
        { "1e-99999999999999", 0.0 },
        { "2e0000000000000000000000000000000000000001", 20.0 },
    };
    for (const auto& c : absurd)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (bw::readLeadingDouble (c.text), c.expected);
    }

    const struct
    {
        const char* text;
        int expected;
    } integers[] = {
        { " 7 ", 7 }, { "-3x", -3 }, { "abc", 0 }, { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() }, { "-2147483648", std::numeric_limits<int>::min() },
    };
    for (const auto& c : integers)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (bw::readLeadingInt (c.text), c.expected);
    }
}
