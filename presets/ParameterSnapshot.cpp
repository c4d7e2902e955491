#include "presets/ParameterSnapshot.h"

#include "common/NumberText.h"

#include <cmath>
#include <limits>

namespace bw
{
namespace
{
const juce::Identifier kParametersType (kParametersTreeType);
const juce::Identifier kParamType ("PARAM");
const juce::Identifier kIdProperty ("id");
const juce::Identifier kValueProperty ("value");

// A stored value: a number, or text read as the framework reads number text, which a damaged
// block or preset file can make absurdly long.
double storedNumber (const juce::var& value)
{
    return value.isString() ? readLeadingDouble (value.toString()) : (double) value;
}

// Parameters are floats: "nan", "1e999" and "1e300" (finite as a double, infinite as a float)
// cannot be clamped into a range and must never reach a parameter.
bool isUsableValue (double value)
{
    return std::isfinite ((float) value);
}
} // namespace

juce::ValueTree createParamSnapshot (juce::AudioProcessorValueTreeState& state)
{
    auto snapshot = state.copyState();
    if (! snapshot.isValid())
        return {};
    for (int i = snapshot.getNumChildren(); --i >= 0;)
        if (! snapshot.getChild (i).hasType (kParamType))
            snapshot.removeChild (i, nullptr);
    return snapshot;
}

void applyParamSnapshot (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    for (auto* p : state.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        float target = param->getDefaultValue();
        const auto child = tree.getChildWithProperty (kIdProperty, param->paramID);
        if (child.isValid() && child.hasProperty (kValueProperty))
        {
            const auto value = storedNumber (child.getProperty (kValueProperty));
            if (isUsableValue (value))
                target = param->convertTo0to1 ((float) value);
        }

        if (std::abs (param->getValue() - target) >= 0.000001f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (target);
            param->endChangeGesture();
        }
    }
}

juce::ValueTree normalisedParameterTree (const juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& state)
{
    juce::ValueTree tree (kParametersType);
    for (int i = 0; i < loaded.getNumProperties(); ++i)
    {
        const auto name = loaded.getPropertyName (i);
        tree.setProperty (name, loaded.getProperty (name), nullptr);
    }
    for (const auto& child : loaded)
        tree.appendChild (child.createCopy(), nullptr);

    for (auto* p : state.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        if (! tree.getChildWithProperty (kIdProperty, param->paramID).isValid())
        {
            juce::ValueTree child (kParamType);
            child.setProperty (kIdProperty, param->paramID, nullptr);
            tree.appendChild (child, nullptr);
        }
        // The parameter state takes the value of every child that names the parameter, of any
        // type (the last one wins), and reads a plain number from it, never the text: the text of
        // each is read here.
        for (auto child : tree)
        {
            if (child.getProperty (kIdProperty).toString() != param->paramID)
                continue;
            auto value = child.hasProperty (kValueProperty) ? storedNumber (child.getProperty (kValueProperty))
                                                            : std::numeric_limits<double>::quiet_NaN();
            if (! isUsableValue (value))
                value = param->convertFrom0to1 (param->getDefaultValue());
            child.setProperty (kValueProperty, value, nullptr);
        }
    }
    return tree;
}
} // namespace bw
