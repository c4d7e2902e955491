#include "tests/plugin/ProcessorTestSupport.h"

#include <clocale>
#include <cmath>
#include <cstring>

using namespace bw::test;

namespace
{
enum class Kind
{
    choice,
    integer,
    real,
    boolean
};

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    float minValue, maxValue, step, defaultValue;
    int versionHint;
    float midTravel; // real value at normalised 0.5 (numbers only)
};

// What a host enumerates, in order.
const ExpectedParameter kExpected[] = {
    { "mode", "Mode", Kind::choice, 0, 1, 1, 0, 1, 0.5f },
    { "role", "Role", Kind::choice, 0, 1, 1, 0, 1, 0.5f },
    { "priority", "Priority", Kind::integer, 0, 10, 1, 5, 1, 5.0f },
    { "amount", "Amount", Kind::real, 0, 200, 1, 100, 1, 100.0f },
    { "maxCut", "Max Cut", Kind::real, 0, 18, 0.1f, 6, 1, 9.0f },
    { "attack", "Attack", Kind::real, 1, 100, 0, 10, 1, 10.0f },
    { "release", "Release", Kind::real, 20, 1000, 0, 150, 1, 141.42f },
    { "rangeLo", "Range Lo", Kind::real, 40, 2000, 0, 40, 1, 282.84f },
    { "rangeHi", "Range Hi", Kind::real, 200, 18000, 0, 18000, 1, 1897.37f },
    { "mix", "Mix", Kind::real, 0, 100, 0.1f, 100, 1, 50.0f },
    { "quality", "Quality", Kind::choice, 0, 2, 1, 1, 2, 1.0f },
    { "mirror", "Mirror", Kind::real, 0, 100, 1, 0, 2, 50.0f },
    { "deltaListen", "Delta Listen", Kind::boolean, 0, 1, 1, 0, 2, 0.5f },
};

Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return Kind::integer;
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return Kind::boolean;
    return Kind::real;
}

// The text a host shows for a real value it set: it only holds the normalised value.
juce::String shownText (BandwardenAudioProcessor& processor, const char* id, float value)
{
    auto& p = parameter (processor, id);
    return p.getText (p.convertTo0to1 (value), 0);
}

float typedValue (BandwardenAudioProcessor& processor, const char* id, const char* text)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getValueForText (juce::String::fromUTF8 (text)));
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// As a host shows them. Values at the ends of a range and on a step come back exactly from the
// normalised value; the others land within float rounding, which these texts do not depend on.
const TextCase kShownTexts[] = {
    { "rangeLo", 999.6f, "1000 Hz" }, // below 1000 stays in Hz even when it rounds to 1000
    { "rangeLo", 40.0f, "40 Hz" },    { "rangeLo", 2000.0f, "2.0 kHz" },   { "rangeHi", 18000.0f, "18.0 kHz" },
    { "rangeHi", 200.0f, "200 Hz" },  { "rangeHi", 1500.0f, "1.5 kHz" },   { "mix", 99.5f, "100 %" },
    { "mix", 0.5f, "0 %" }, // ties to even
    { "mix", 2.5f, "2 %" },           { "mix", 100.0f, "100 %" },          { "amount", 100.0f, "100 %" },
    { "amount", 200.0f, "200 %" },    { "mirror", 0.0f, "0 %" },           { "attack", 1.0f, "1.0 ms" },
    { "attack", 10.0f, "10.0 ms" },   { "release", 1000.0f, "1000.0 ms" }, { "release", 150.0f, "150.0 ms" },
    { "maxCut", 6.0f, "6.0 dB" },     { "maxCut", 0.3f, "0.3 dB" },        { "maxCut", 18.0f, "18.0 dB" },
    { "priority", 5.0f, "5" },        { "priority", 10.0f, "10" },         { "mode", 1.0f, "Priority" },
    { "role", 1.0f, "Master" },       { "quality", 0.0f, "Eco" },          { "quality", 2.0f, "HQ" },
};

// The conversions on exact real values, where the rounding rules decide the text. Exactly 1000
// in "rangeLo" cannot be reached through a float normalised value, so these go to the table's
// conversions directly.
const TextCase kExactTexts[] = {
    { "rangeLo", 1000.0f, "1.0 kHz" },
    { "rangeLo", 999.6f, "1000 Hz" },
    { "rangeLo", 999.4f, "999 Hz" },
    { "rangeLo", 282.5f, "282 Hz" }, // ties to even
    { "rangeLo", 283.5f, "284 Hz" },
    { "rangeHi", 1250.0f, "1.2 kHz" },   // 1.25 is exact and ties to even
    { "rangeHi", 1350.0f, "1.4 kHz" },   // 1.35f lies just above 1.35
    { "rangeHi", 17950.0f, "18.0 kHz" }, // divided in single precision: 17.95f lies above 17.95
    { "mix", 3.5f, "4 %" },
    { "mix", 99.4f, "99 %" },
    { "maxCut", 0.25f, "0.2 dB" },
    { "maxCut", 0.35f, "0.3 dB" },   // 0.35f lies just below 0.35
    { "attack", 99.95f, "99.9 ms" }, // 99.95f lies just below 99.95
    { "release", 20.0f, "20.0 ms" },
    { "priority", 7.0f, "7" },
};

struct ParseCase
{
    const char* id;
    const char* text;
    float value;
};

const ParseCase kParses[] = {
    { "rangeHi", "1.5k", 1500.0f },    { "rangeHi", "1.5 kHz", 1500.0f },
    { "rangeHi", "1,5K", 1000.0f },                                 // the number stops at the comma, K still multiplies
    { "rangeHi", "  800 Hz", 800.0f }, { "rangeHi", "Hz", 200.0f }, // no number reads 0, clamped to the bottom
    { "rangeHi", "99k", 18000.0f },    { "rangeLo", "2000", 2000.0f },
    { "rangeLo", "3k", 2000.0f }, // 3000, clamped to the top
    { "rangeLo", "250", 250.0f },      { "maxCut", "6.0 dB", 6.0f },
    { "attack", "25 ms", 25.0f },      { "mix", "50 %", 50.0f },
    { "priority", "7", 7.0f },         { "quality", "HQ", 2.0f },
    { "mode", "Priority", 1.0f },
};

// Text that reads as no finite number: "nan" gives 0 as text without a number does, never a NaN
// for the host to set; an infinity is clamped like any number beyond the range.
const ParseCase kNonFiniteParses[] = {
    { "maxCut", "nan", 0.0f },
    { "rangeHi", "inf", 18000.0f },
    { "rangeLo", "-inf", 40.0f },
    { "mix", "1e99999999999", 100.0f },
};

bw::ValueText textKindOf (const char* id)
{
    for (const auto& def : bw::kParameterDefs)
        if (std::strcmp (def.id, id) == 0)
            return def.text;
    ADD_FAILURE() << "no parameter " << id;
    return bw::ValueText::choice;
}

void expectTextsAndParses (BandwardenAudioProcessor& processor)
{
    for (const auto& c : kShownTexts)
        EXPECT_EQ (shownText (processor, c.id, c.value), juce::String::fromUTF8 (c.text)) << c.id << " at " << c.value;
    for (const auto& c : kExactTexts)
        EXPECT_EQ (bw::valueToText (textKindOf (c.id), c.value), juce::String::fromUTF8 (c.text))
            << c.id << " at " << c.value;
    for (const auto& c : kParses)
        EXPECT_NEAR (typedValue (processor, c.id, c.text), c.value, 0.01f) << c.id << " from '" << c.text << "'";
}
} // namespace

TEST (ParameterSet, HostSeesThirteenParametersInDeclarationOrderWithTheirRanges)
{
    BandwardenAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (kExpected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = kExpected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (e.id);
        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), e.versionHint);
        EXPECT_EQ (kindOf (p), e.kind);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minValue);
        EXPECT_FLOAT_EQ (range.end, e.maxValue);
        if (e.kind == Kind::real)
        {
            EXPECT_FLOAT_EQ (range.interval, e.step);
        }
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        if (e.kind == Kind::real || e.kind == Kind::integer)
        {
            EXPECT_NEAR (p->convertFrom0to1 (0.5f), e.midTravel, 0.01f);
        }
    }
}

TEST (ParameterSet, ChoiceParametersOfferTheirNamesInIndexOrder)
{
    BandwardenAudioProcessor processor;
    auto choicesOf = [&] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice&> (parameter (processor, id)).choices; };
    EXPECT_EQ (choicesOf ("mode"), juce::StringArray ({ "Auto", "Priority" }));
    EXPECT_EQ (choicesOf ("role"), juce::StringArray ({ "Track", "Master" }));
    EXPECT_EQ (choicesOf ("quality"), juce::StringArray ({ "Eco", "Standard", "HQ" }));
}

TEST (ParameterSet, NewInstanceStartsAtTheDefaults)
{
    BandwardenAudioProcessor processor;
    const std::map<std::string, float> defaults = {
        { "mode", 0 },    { "role", 0 },      { "priority", 5 },    { "amount", 100 },    { "maxCut", 6 },
        { "attack", 10 }, { "release", 150 }, { "rangeLo", 40 },    { "rangeHi", 18000 }, { "mix", 100 },
        { "quality", 1 }, { "mirror", 0 },    { "deltaListen", 0 },
    };
    const auto values = realValues (processor);
    ASSERT_EQ (values.size(), defaults.size());
    for (const auto& [id, value] : defaults)
    {
        EXPECT_FLOAT_EQ (values.at (id), value) << id;
        EXPECT_FLOAT_EQ (real (processor, id.c_str()), value) << id;
    }
}

TEST (ParameterSet, ValueTextsAndTypedValuesFollowTheUnitRules)
{
    BandwardenAudioProcessor processor;
    expectTextsAndParses (processor);
}

TEST (ParameterSet, TypedTextThatIsNoFiniteNumberGivesAValueInTheRange)
{
    BandwardenAudioProcessor processor;
    for (const auto& c : kNonFiniteParses)
    {
        SCOPED_TRACE (c.text);
        const float normalised = parameter (processor, c.id).getValueForText (c.text);
        ASSERT_TRUE (std::isfinite (normalised)) << normalised;
        EXPECT_NEAR (typedValue (processor, c.id, c.text), c.value, 0.01f) << c.id;
    }
}

TEST (ParameterSet, ValueTextsIgnoreACommaDecimalLocale)
{
    // Hosts may switch LC_NUMERIC; the texts still use a point and typing still reads one.
    struct NumericLocale
    {
        std::string previous = std::setlocale (LC_NUMERIC, nullptr);
        ~NumericLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }
    } restore;

    bool switched = false;
    for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" })
        if (! switched && std::setlocale (LC_NUMERIC, name) != nullptr)
            switched = true;
    if (! switched)
        GTEST_SKIP() << "no German locale installed";

    ASSERT_STREQ (std::localeconv()->decimal_point, ",");
    BandwardenAudioProcessor processor;
    expectTextsAndParses (processor);
}
