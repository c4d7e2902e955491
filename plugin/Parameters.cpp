#include "plugin/Parameters.h"

#include "common/NumberText.h"
#include "engine/QualityLevels.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace bw
{
namespace
{
// Fixed-point with one decimal, independent of the process locale: hosts may switch
// LC_NUMERIC to a comma locale, but the value texts always use a point.
juce::String oneDecimal (double value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 1);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

// Nearest whole number with ties to the even neighbour (the default rounding mode).
juce::String wholeNumber (float value)
{
    return juce::String ((long long) std::nearbyint ((double) value));
}

// Typed text as the framework reads numbers, without its overflow on absurd exponents, but "nan"
// reads as no number: a host sets what the text gives, and a NaN would pass the range's clamp
// into the parameter.
float numberFromText (const juce::String& text)
{
    const auto value = readLeadingDouble (text);
    return std::isnan (value) ? 0.0f : (float) value;
}

// The framework's on/off reading, whose fallback reads the text's leading integer with atoi,
// undefined beyond the int range (glibc wraps, so "4294967296" was off); here that integer is
// read saturated, so any run of digits but zeros is on.
bool onOffFromText (const juce::String& text)
{
    const auto lowerCase = text.toLowerCase();
    for (const auto* word : { "on", "yes", "true" })
        if (lowerCase == TRANS (word))
            return true;
    for (const auto* word : { "off", "no", "false" })
        if (lowerCase == TRANS (word))
            return false;
    return readLeadingInt (text) != 0;
}

juce::NormalisableRange<float> rangeOf (const ParameterDef& def)
{
    juce::NormalisableRange<float> range (def.minValue, def.maxValue, def.step);
    range.skew = def.skew;
    return range;
}
} // namespace

juce::StringArray choiceNames (const char* paramId)
{
    if (std::strcmp (paramId, "mode") == 0)
        return { "Auto", "Priority" };
    if (std::strcmp (paramId, "role") == 0)
        return { "Track", "Master" };
    if (std::strcmp (paramId, "quality") == 0)
    {
        juce::StringArray names;
        for (const auto& level : kQualityLevels)
            names.add (level.name);
        return names;
    }
    return {};
}

juce::String valueToText (ValueText kind, float value)
{
    switch (kind)
    {
        case ValueText::integer:
            return juce::String ((int) std::lround (value));
        case ValueText::percent:
            return wholeNumber (value) + " %";
        case ValueText::decibel:
            return oneDecimal (value) + " dB";
        case ValueText::millisecond:
            return oneDecimal (value) + " ms";
        case ValueText::frequency:
            if (value >= 1000.0f)
                return oneDecimal ((double) (value / 1000.0f)) + " kHz";
            return wholeNumber (value) + " Hz";
        case ValueText::choice:
        case ValueText::onOff:
            break;
    }
    return juce::String (value);
}

float frequencyFromText (const juce::String& text)
{
    // The framework's number reading skips leading blanks and stops at the first character that
    // cannot continue the number, so "1,5K" reads 1 and the K then makes it 1000.
    auto hz = numberFromText (text);
    if (text.containsChar ('k') || text.containsChar ('K'))
        hz *= 1000.0f;
    return hz;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& def : kParameterDefs)
    {
        const juce::ParameterID id{ def.id, def.sinceVersion };

        switch (def.kind)
        {
            case ParamKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, def.name, choiceNames (def.id),
                                                                          (int) def.defaultValue));
                break;

            case ParamKind::boolean:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    id, def.name, def.defaultValue > 0.5f,
                    juce::AudioParameterBoolAttributes().withValueFromStringFunction (&onOffFromText)));
                break;

            case ParamKind::integer:
            {
                const auto text = def.text;
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, def.name, (int) def.minValue, (int) def.maxValue, (int) def.defaultValue,
                    juce::AudioParameterIntAttributes()
                        .withStringFromValueFunction ([text] (int v, int) { return valueToText (text, (float) v); })
                        .withValueFromStringFunction ([] (const juce::String& s) { return readLeadingInt (s); })));
                break;
            }

            case ParamKind::real:
            {
                const auto text = def.text;
                const auto fromText = text == ValueText::frequency ? &frequencyFromText : &numberFromText;
                const auto attributes =
                    juce::AudioParameterFloatAttributes()
                        .withStringFromValueFunction ([text] (float v, int) { return valueToText (text, v); })
                        .withValueFromStringFunction (fromText);
                layout.add (std::make_unique<juce::AudioParameterFloat> (id, def.name, rangeOf (def), def.defaultValue,
                                                                         attributes));
                break;
            }
        }
    }
    return layout;
}
} // namespace bw
