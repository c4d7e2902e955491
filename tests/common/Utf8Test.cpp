// Names from outside only claim to be UTF-8: they are repaired and cut without ever splitting a
// character, whatever bytes they hold.
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String bytes (const std::string& raw)
{
    return juce::String::fromUTF8 (raw.data(), (int) raw.size());
}

std::string rawOf (const juce::String& text)
{
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

const std::string kReplacement = "\xef\xbf\xbd";
} // namespace

TEST (Utf8, SequenceLengthAcceptsOnlyWellFormedSequences)
{
    const struct
    {
        std::string bytes;
        int length;
    } cases[] = {
        { "a", 1 },
        { "\xc3\xa4", 2 },
        { "\xe2\x80\x93", 3 },
        { "\xf0\x9f\x8e\xb8", 4 },
        { "\xf4\x8f\xbf\xbf", 4 }, // U+10FFFF
        { "\xee\x80\x80", 3 },     // U+E000, after the surrogates
        { "\x80", 0 },             // continuation without a lead
        { "\xc3", 0 },             // cut short
        { "\xc3\x61", 0 },         // lead before an "a"
        { "\xc0\x80", 0 },         // overlong
        { "\xc1\xbf", 0 },         // overlong
        { "\xe0\x9f\xbf", 0 },     // overlong
        { "\xf0\x8f\xbf\xbf", 0 }, // overlong
        { "\xed\xa0\x80", 0 },     // surrogate U+D800
        { "\xf4\x90\x80\x80", 0 }, // above U+10FFFF
        { "\xf5\x80\x80\x80", 0 }, // lead above F4
        { "\xff", 0 },
        { "\xe2\x80", 0 }, // cut short at the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (c.bytes));
        const auto* p = reinterpret_cast<const unsigned char*> (c.bytes.data());
        EXPECT_EQ (bw::utf8::sequenceLength (p, p + c.bytes.size()), c.length);
    }
}

TEST (Utf8, RepairedReplacesEachByteThatIsNoUtf8AndKeepsTheRest)
{
    EXPECT_EQ (rawOf (bw::utf8::repaired (bytes ("Bass\xff\xfe"))), "Bass" + kReplacement + kReplacement);
    EXPECT_EQ (rawOf (bw::utf8::repaired (bytes ("a\x80\x62\xc3"))), "a" + kReplacement + "b" + kReplacement);
    EXPECT_EQ (rawOf (bw::utf8::repaired (bytes ("Bl\xc3\xa4ser"))), "Bl\xc3\xa4ser");
    EXPECT_EQ (rawOf (bw::utf8::repaired (bytes ("\xed\xa0\x80"))), kReplacement + kReplacement + kReplacement);
}

TEST (Utf8, PrefixesAreCutBetweenCharacters)
{
    const auto name = bytes ("ab\xc3\xa4\xf0\x9f\x8e\xb8\x63"); // a b ä 🎸 c: 9 bytes, 6 UTF-16 units
    const struct
    {
        size_t limit;
        std::string withinBytes, withinUnits;
    } cases[] = {
        { 0, "", "" },
        { 2, "ab", "ab" },
        { 3, "ab", "ab\xc3\xa4" },
        { 4, "ab\xc3\xa4", "ab\xc3\xa4" }, // the guitar takes two units: not half of it
        { 5, "ab\xc3\xa4", "ab\xc3\xa4\xf0\x9f\x8e\xb8" },
        { 8, "ab\xc3\xa4\xf0\x9f\x8e\xb8", "ab\xc3\xa4\xf0\x9f\x8e\xb8\x63" },
        { 100, "ab\xc3\xa4\xf0\x9f\x8e\xb8\x63", "ab\xc3\xa4\xf0\x9f\x8e\xb8\x63" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.limit);
        EXPECT_EQ (rawOf (bw::utf8::prefixWithinBytes (name, c.limit)), c.withinBytes);
        EXPECT_EQ (rawOf (bw::utf8::prefixWithinUtf16Units (name, c.limit)), c.withinUnits);
    }
    // A byte that is no character counts as one of its own; nothing is read past the end.
    EXPECT_EQ (rawOf (bw::utf8::prefixWithinBytes (bytes ("ab\xe2\x80"), 3)), "ab\xe2");
}
