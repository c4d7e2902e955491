// Number text from outside (typed into a host's value box, or stored in a state block or preset
// file) is read as the framework reads it, minus its integer overflow on absurd digit runs.
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

void expectSameNumber (double got, double expected)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (got)) << got;
    else if (std::isinf (expected))
        EXPECT_EQ (got, expected);
    else
        EXPECT_DOUBLE_EQ (got, expected);
}

void expectSameNumber (int got, int expected)
{
    EXPECT_EQ (got, expected);
}

// Where the framework's result is defined, the reader's is the same to the bit (a NaN is a NaN).
void expectSameBits (double got, double framework)
{
    if (std::isnan (framework))
        EXPECT_TRUE (std::isnan (got)) << got;
    else
        EXPECT_EQ (std::memcmp (&got, &framework, sizeof (double)), 0) << got << " != " << framework;
}

void expectSameBits (int got, int framework)
{
    EXPECT_EQ (got, framework);
}

// frameworkReadsIt: the framework's own reader gives a defined result for the text, so the
// reader must give the same; elsewhere the framework overflows or wraps.
template <typename Number> struct Case
{
    const char* text;
    Number expected;
    bool frameworkReadsIt;
};

const Case<double> kDoubleCases[] = {
    // Parameter texts and what a user types.
    { "6.0 dB", 6.0, true },
    { "  150.0 ms", 150.0, true },
    { "-3", -3.0, true },
    { "+2.5", 2.5, true },
    { "1.5k", 1.5, true },
    { "1,5K", 1.0, true },
    { ".25", 0.25, true },
    { "1e3", 1000.0, true },
    { "1E-2x", 0.01, true },
    { "12.5.6", 12.5, true },
    { "0", 0.0, true },
    { "007", 7.0, true },
    { "-0", 0.0, true },
    // No number, or half of one.
    { "abc", 0.0, true },
    { "", 0.0, true },
    { "1e", 1.0, true },
    { "1e+", 1.0, true },
    // Beyond the double range: an infinity above, zero below; named non-numbers as named.
    { "1e308", 1.0e308, true },
    { "1e309", kInf, true },
    { "-1e309", -kInf, true },
    { "1e-400", 0.0, true },
    { "1e99999", kInf, true },
    { "inf", kInf, true },
    { "-inf", -kInf, true },
    { "nan", kNaN, true },
    { "-nan", kNaN, true },
    // Long runs of leading zeros in the exponent are no overflow.
    { "-1e00000000000000000000000000005", -1.0e5, true },
    { "2e0000000000000000000000000000000000000001", 20.0, true },
    // Exponent digit runs on which the framework's int overflows.
    { "1e993333333333333339999", kInf, false },
    { "1e99999999999999999999", kInf, false },
    { "-1e99999999999999999999", -kInf, false },
    { "1e-99999999999999", 0.0, false },
    // Only the first 18 significant digits count; zeros after the point are significant too.
    { "1.2345678901234567891", 1.2345678901234567, true },
    { "123456789012345678901234", 1.2345678901234568e23, true },
    { "0.0000000000000000001", 0.0, true },
    { "000000000000000000000000.5", 0.5, true },
    { "-1234567890123456789e-19", -0.1234567890123456789, true },
    { "\t\n 42", 42.0, true },
    { "-.5", -0.5, true },
    { ".", 0.0, true },
    { "-", 0.0, true },
    { "0e5", 0.0, true },
    { "1e-308", 1.0e-308, true },
    { "1e-309", 0.0, true },
    { "-1e-400", -0.0, true },
    { "9e309", kInf, true },
    { "infinity", kInf, true },
    { "NaN(1)", kNaN, true },
};

const Case<int> kIntCases[] = {
    { " 7 ", 7, true },
    { "-3x", -3, true },
    { "abc", 0, true },
    { "", 0, true },
    { "+5", 5, true },
    { "2147483647", kIntMax, true },
    { "-2147483648", kIntMin, true },
    // Where the framework's result wraps, saturated.
    { "2147483648", kIntMax, false },
    { "-2147483649", kIntMin, false },
    { "99999999999999999999", kIntMax, false },
    { "-99999999999999999999", kIntMin, false },
};

template <typename Number, size_t count, typename Reader, typename FrameworkReader>
void expectReads (const Case<Number> (&cases)[count], Reader read, FrameworkReader frameworkRead)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const Number got = read (c.text);
        expectSameNumber (got, c.expected);
        if (c.frameworkReadsIt)
            expectSameBits (got, frameworkRead (juce::String (c.text)));
    }
}

// Digit runs far longer than any number: "1" and zeros, with what follows them.
juce::String longNumber (int zeros, const char* after = "")
{
    return "1" + juce::String::repeatedString ("0", zeros) + after;
}
} // namespace

TEST (NumberText, ReadsTheLeadingNumberLikeTheFrameworkAndSaturatesWhereItWouldOverflow)
{
    expectReads (kDoubleCases, &bw::readLeadingDouble, [] (const juce::String& s) { return s.getDoubleValue(); });
    expectReads (kIntCases, &bw::readLeadingInt, [] (const juce::String& s) { return s.getIntValue(); });
}

TEST (NumberText, LongDigitRunsCountForWhatTheyAreWhereverTheExponentTakesThem)
{
    const struct
    {
        const char* what;
        juce::String text;
        double expected;
        bool frameworkReadsIt;
    } cases[] = {
        { "400 digits", longNumber (400), kInf, true },
        { "400 digits brought back by the exponent", longNumber (400, "e-400"), 1.0, true },
        { "400 digits and a point", longNumber (400, ".5x"), kInf, true },
        // The framework writes an exponent of 1000 or more with a digit beyond '9' and reads such a
        // run as a number of 18 digits.
        { "1100 digits", longNumber (1100), kInf, false },
        { "1100 digits brought back by the exponent", longNumber (1100, "e-1090"), 1.0e10, true },
        { "a million digits", longNumber (1000000), kInf, false },
        { "a million digits of a fraction", "0." + longNumber (1000000), 0.1, true },
        { "a million zeros after the point", "0." + juce::String::repeatedString ("0", 1000000) + "1", 0.0, true },
        { "a million digits of an exponent", "1e-" + longNumber (1000000), 0.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = bw::readLeadingDouble (c.text);
        expectSameNumber (got, c.expected);
        if (c.frameworkReadsIt)
            expectSameBits (got, c.text.getDoubleValue());
    }
    EXPECT_EQ (bw::readLeadingInt (longNumber (1000000)), kIntMax);
    EXPECT_EQ (bw::readLeadingInt ("-" + longNumber (1000000)), kIntMin);
}
