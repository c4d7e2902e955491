// Every number that reaches a parameter from outside (a preset file, a host state block, text a
// host hands over as typed) is read by the bounded reader: a value of a million digits loads in
// one pass, and no text reaches the framework's own number reader, which overflows on long
// exponents.
#include "common/NumberText.h"
#include "presets/UserPresets.h"
#include "tests/plugin/StateTestSupport.h"
#include "tests/support/RealtimeWatch.h"

#include <gtest/gtest.h>

using namespace bw::test;

namespace
{
// A million digits: a number far beyond any range, which a parameter cannot take.
juce::String millionDigits()
{
    return "1" + juce::String::repeatedString ("0", 1000000);
}

juce::String presetWithAmount (const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS bwPreset=\"1\" name=\"x\">\r\n"
           "  <PARAM id=\"amount\" value=\"" +
           value + "\"/>\r\n  <PARAM id=\"mix\" value=\"42\"/>\r\n</PARAMETERS>\r\n";
}

juce::MemoryBlock stateWith (const juce::String& children)
{
    return wrapperBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>" + children + "</PARAMETERS>");
}

// The heap operations of f on this thread: a reader that copied a digit run character by character
// makes about one per four digits. Not counted under sanitizers (-1 there).
template <typename F> long heapOperations (F&& f)
{
    if (! watchesHeap())
    {
        f();
        return -1;
    }
    RealtimeScope scope;
    f();
    return (long) scope.allocations();
}
} // namespace

TEST (OutsideNumbers, AMillionDigitsAreReadInOnePassWithoutCopyingThem)
{
    const auto digits = millionDigits();
    bw::readLeadingDouble ("1"); // its first call sets up the "C" locale
    double value = 0;
    const auto operations = heapOperations ([&] { value = bw::readLeadingDouble (digits); });
    EXPECT_EQ (value, std::numeric_limits<double>::infinity());
    if (operations >= 0)
    {
        EXPECT_EQ (operations, 0);
    }
}

TEST (OutsideNumbers, APresetOrStateValueOfAMillionDigitsLoadsInBoundedWorkAsTheDefault)
{
    // Parsing the document and copying the value's text take a few dozen allocations; only a
    // reader that grows a copy of the digits one by one needs hundreds of thousands.
    constexpr long kMaxHeapOperations = 2000;
    const auto digits = millionDigits();

    BandwardenAudioProcessor processor;
    setParam (processor, "amount", 150);
    const auto text = presetWithAmount (digits);
    bool loaded = false;
    const auto presetOperations =
        heapOperations ([&] { loaded = bw::userpresets::loadFromText (processor.apvts, text); });
    EXPECT_TRUE (loaded);
    EXPECT_FLOAT_EQ (real (processor, "amount"), 100.0f);
    EXPECT_FLOAT_EQ (real (processor, "mix"), 42.0f);
    if (presetOperations >= 0)
    {
        EXPECT_LT (presetOperations, kMaxHeapOperations);
    }

    setParam (processor, "amount", 150);
    const auto block = stateWith ("<PARAM id=\"amount\" value=\"" + digits + "\"/><PARAM id=\"mix\" value=\"42\"/>");
    const auto stateOperations = heapOperations ([&] { restore (processor, block); });
    EXPECT_TRUE (processor.getTrackNameState().hostStateLoaded);
    EXPECT_FLOAT_EQ (real (processor, "amount"), 100.0f);
    if (stateOperations >= 0)
    {
        EXPECT_LT (stateOperations, kMaxHeapOperations);
    }
}

TEST (OutsideNumbers, EveryStateChildNamingAParameterIsReadByTheBoundedReader)
{
    // The parameter state takes the value of the last child that names a parameter, of any type.
    // Its text once reached the framework's reader, whose int exponent overflows: "1e4294967297"
    // read as 10.
    const struct
    {
        const char* what;
        const char* children;
        float amount;
    } cases[] = {
        { "a later PARAM with an exponent beyond int",
          "<PARAM id=\"amount\" value=\"42\"/><PARAM id=\"amount\" value=\"1e4294967297\"/>", 100.0f },
        { "a later element of another type with a long exponent",
          "<PARAM id=\"amount\" value=\"42\"/><X id=\"amount\" value=\"1e99999999999\"/>", 100.0f },
        { "a later PARAM with NaN", "<PARAM id=\"amount\" value=\"42\"/><PARAM id=\"amount\" value=\"nan\"/>", 100.0f },
        { "a later PARAM with a plain number", "<PARAM id=\"amount\" value=\"42\"/><PARAM id=\"amount\" value=\"7\"/>",
          7.0f },
        { "a later PARAM without a value", "<PARAM id=\"amount\" value=\"42\"/><PARAM id=\"amount\"/>", 100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BandwardenAudioProcessor processor;
        setParam (processor, "amount", 150);
        restore (processor, stateWith (c.children));
        EXPECT_FLOAT_EQ (real (processor, "amount"), c.amount);

        // Saving reads every value from the state again, as a number.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_FLOAT_EQ (real (processor, "amount"), c.amount);
    }
}

TEST (OutsideNumbers, TypedTextForEveryParameterIsReadWithoutOverflow)
{
    // The on/off parameter's fallback read the text's integer with atoi, which wraps beyond int.
    BandwardenAudioProcessor processor;
    const struct
    {
        const char* id;
        const char* text;
        float value;
    } cases[] = {
        { "deltaListen", "4294967296", 1.0f },
        { "deltaListen", "-2147483648", 1.0f },
        { "deltaListen", "-99999999999", 1.0f },
        { "deltaListen", "0", 0.0f },
        { "deltaListen", "On", 1.0f },
        { "deltaListen", "false", 0.0f },
        { "priority", "-2147483648", 0.0f },
        { "amount", "1e99999999999", 200.0f },
        { "rangeHi", "1e99999999999k", 18000.0f },
        { "rangeLo", "-1e-99999999999", 40.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " '" + c.text + "'");
        auto& p = parameter (processor, c.id);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValueForText (c.text)), c.value);
    }
}

TEST (OutsideNumbers, BinaryDataOfTheSizeAnAttributeClaimsIsNeverAllocated)
{
    // An attribute named "base64:..." is read by the value tree as binary data whose size is the
    // integer before a point in its value: it allocated 2 GB, or threw out of the host's call for
    // a negative size. Such blocks and files are refused.
    for (const char* value : { "2000000000.AAAA", "-5.AAAA", "4.AAAA" })
    {
        SCOPED_TRACE (value);
        BandwardenAudioProcessor processor;
        setParam (processor, "amount", 150);
        const auto attribute = juce::String (" base64:pad=\"") + value + "\"";
        restore (processor, stateWith ("<PARAM id=\"amount\" value=\"42\"" + attribute + "/>"));
        EXPECT_FALSE (processor.getTrackNameState().hostStateLoaded);

        const auto preset = presetWithAmount ("42").replace ("name=\"x\"", "name=\"x\"" + attribute);
        EXPECT_FALSE (bw::userpresets::loadFromText (processor.apvts, preset));
        EXPECT_FLOAT_EQ (real (processor, "amount"), 150.0f);
    }
}
