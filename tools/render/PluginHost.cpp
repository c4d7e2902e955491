/*
 * Takes the place of a DAW: PluginHost finds the VST3 and makes instances of it, and
 * HostedParameters reads and writes the parameters of one instance. load has to succeed before
 * createInstance, which uses the description, rate and block size stored there. bind has to
 * succeed before the other HostedParameters calls that reach the instance, as they follow the
 * stored pointers without a check. Those pointers belong to the instance and must not be used
 * after it is gone.
 */
#include "tools/render/PluginHost.h"

#include "tools/render/Text.h"

#include "common/NumberText.h"
#include "common/Utf8.h"

namespace bw::render
{
PluginHost::PluginHost()
{
    // The manager takes ownership. load asks for format 0, so this has to stay the first one
    // added.
    manager.addFormat (new juce::VST3PluginFormat());
}

Failure PluginHost::load (const juce::String& vst3Path, double rate, int block)
{
    path = vst3Path;
    sampleRate = rate;
    blockSize = block;

    // An absolute path replaces the working directory here. The check below uses exists(), which
    // also accepts a folder, because a VST3 bundle is one.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (vst3Path);
    if (! file.exists())
        return fail (Exit::pluginNotLoadable, vst3Path, "Plug-in nicht gefunden");

    auto* format = manager.getFormat (0);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, file.getFullPathName());
    if (found.isEmpty())
        return fail (Exit::pluginNotLoadable, vst3Path, "kein ladbares VST3-Plug-in");
    description = *found.getFirst();
    if (description.name != "Bandwarden")
        return fail (Exit::pluginNotLoadable, vst3Path, "enthält '"_u8 + description.name + "', nicht Bandwarden");
    return {};
}

Failure PluginHost::createInstance (std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    juce::String error;
    instance = manager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return fail (Exit::pluginNotLoadable, path,
                     "Instanz lässt sich nicht anlegen"_u8 + (error.isNotEmpty() ? ": " + error : juce::String()));
    return {};
}

juce::String trackNameForPlugin (const juce::String& stemName)
{
    // Repaired before it is cut, so the limit is applied to the text that is really passed on.
    return bw::utf8::prefixWithinUtf16Units (bw::utf8::repaired (stemName), kMaxTrackNameUnits);
}

juce::NormalisableRange<float> rangeOf (const bw::ParameterDef& def)
{
    juce::NormalisableRange<float> range (def.minValue, def.maxValue, def.step);
    range.skew = def.skew;
    return range;
}

Failure HostedParameters::bind (juce::AudioPluginInstance& instance, const juce::String& pluginPath)
{
    // VST3 parameter IDs are hashes; the names are what the plug-in and a host agree on.
    for (int i = 0; i < bw::kNumParameters; ++i)
    {
        params[(size_t) i] = nullptr;
        for (auto* p : instance.getParameters())
            if (p->getName (64) == bw::kParameterDefs[i].name)
                params[(size_t) i] = p;
        if (params[(size_t) i] == nullptr)
            return fail (Exit::pluginNotLoadable, pluginPath,
                         "Parameter '" + juce::String (bw::kParameterDefs[i].name) + "' fehlt");
    }
    return {};
}

float HostedParameters::real (int index) const
{
    const auto& def = bw::kParameterDefs[index];
    const auto range = rangeOf (def);
    // The normalised float can come back slightly off the real value; snapping restores the exact
    // step. With 0 to 3 in steps of 1 and no skew, 0.66667 turns into 2.00001 and then into 2.
    return range.snapToLegalValue (range.convertFrom0to1 (params[(size_t) index]->getValue()));
}

std::array<float, bw::kNumParameters> HostedParameters::allReal() const
{
    std::array<float, bw::kNumParameters> values{};
    for (int i = 0; i < bw::kNumParameters; ++i)
        values[(size_t) i] = real (i);
    return values;
}

void HostedParameters::setReal (int index, float value)
{
    const auto range = rangeOf (bw::kParameterDefs[index]);
    auto* p = params[(size_t) index];
    p->beginChangeGesture();
    // Snapping also clamps, so 30 on a range that ends at 24 sets 24. The gesture calls have to
    // stay paired around the change.
    p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    p->endChangeGesture();
}

bool HostedParameters::setFromText (int index, const juce::String& text)
{
    const auto t = text.trim();
    // A bare number is a real value, for a choice as well. Text with a unit such as "6 dB" does
    // not pass this test and goes on to the parameter's own conversion below.
    if (t.isNotEmpty() && t.containsOnly ("-+.0123456789eE"))
    {
        const double value = bw::readLeadingDouble (t);
        // An infinite or NaN result is refused before anything is set.
        if (! std::isfinite (value))
            return false;
        setReal (index, (float) value);
        return true;
    }

    const auto& def = bw::kParameterDefs[index];
    auto* p = params[(size_t) index];
    juce::String typed = t;
    if (def.kind == bw::ParamKind::choice)
    {
        // The framework turns a name it does not know into index 0, which would silently pick
        // "Auto" for a typo; and it compares case-sensitively.
        const auto names = bw::choiceNames (def.id);
        const int choice = names.indexOf (t, true);
        if (choice < 0)
            return false;
        // The table's spelling replaces the typed one, so "auto" goes on as "Auto".
        typed = names[choice];
    }
    else if (def.kind != bw::ParamKind::boolean && ! juce::String ("-+.0123456789").containsChar (t[0]))
    {
        // The number readers give 0 for text without a leading number: a typo would set 0.
        return false;
    }
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->getValueForText (typed));
    p->endChangeGesture();
    return true;
}

juce::String HostedParameters::text (int index) const
{
    auto* p = params[(size_t) index];
    return p->getText (p->getValue(), 64);
}
} // namespace bw::render
