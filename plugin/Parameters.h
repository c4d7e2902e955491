#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace bw
{
// How a parameter's real value is shown to the user and read back from typed text.
enum class ValueText
{
    choice,      // choice name (framework)
    integer,     // 5
    percent,     // 100 %
    decibel,     // 6.0 dB
    millisecond, // 10.0 ms
    frequency,   // 40 Hz, 18.0 kHz
    onOff        // framework on/off words
};

enum class ParamKind
{
    choice,
    integer,
    real,
    boolean
};

// One host parameter. The table below is a stored-data and automation contract: saved projects,
// preset files and automation lanes carry these IDs and real (unnormalised) values, and the
// declaration order is the order in which hosts enumerate them.
struct ParameterDef
{
    const char* id;
    const char* name;
    ParamKind kind;
    float minValue;
    float maxValue;
    float step;
    float skew; // NormalisableRange skew; every skewed range puts the geometric mean at mid-travel
    float defaultValue;
    int sinceVersion;
    ValueText text;
};

inline constexpr int kNumParameters = 13;

inline constexpr ParameterDef kParameterDefs[kNumParameters] = {
    { "mode", "Mode", ParamKind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, ValueText::choice },
    { "role", "Role", ParamKind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1, ValueText::choice },
    { "priority", "Priority", ParamKind::integer, 0.0f, 10.0f, 1.0f, 1.0f, 5.0f, 1, ValueText::integer },
    { "amount", "Amount", ParamKind::real, 0.0f, 200.0f, 1.0f, 1.0f, 100.0f, 1, ValueText::percent },
    { "maxCut", "Max Cut", ParamKind::real, 0.0f, 18.0f, 0.1f, 1.0f, 6.0f, 1, ValueText::decibel },
    { "attack", "Attack", ParamKind::real, 1.0f, 100.0f, 0.0f, 0.28906482f, 10.0f, 1, ValueText::millisecond },
    { "release", "Release", ParamKind::real, 20.0f, 1000.0f, 0.0f, 0.33192158f, 150.0f, 1, ValueText::millisecond },
    { "rangeLo", "Range Lo", ParamKind::real, 40.0f, 2000.0f, 0.0f, 0.33192158f, 40.0f, 1, ValueText::frequency },
    { "rangeHi", "Range Hi", ParamKind::real, 200.0f, 18000.0f, 0.0f, 0.29494113f, 18000.0f, 1, ValueText::frequency },
    { "mix", "Mix", ParamKind::real, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 1, ValueText::percent },
    { "quality", "Quality", ParamKind::choice, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f, 2, ValueText::choice },
    { "mirror", "Mirror", ParamKind::real, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, 2, ValueText::percent },
    { "deltaListen", "Delta Listen", ParamKind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 2, ValueText::onOff },
};

// Choice names by index, for the three choice parameters.
juce::StringArray choiceNames (const char* paramId);

// The value-to-text and text-to-value conversions of the table.
juce::String valueToText (ValueText kind, float value);
float frequencyFromText (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace bw
