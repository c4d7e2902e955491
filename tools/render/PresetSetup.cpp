/*
 * Gives the tracks their settings in two stages. awaitAutomaticPresets passes the stem names to
 * the plug-in instances and polls until the presets expected for those names show up or time runs
 * out; applyOverrides writes what the options ask for. The overrides have to come second, since
 * the polling compares parameter values and would miss a preset whose values had already been
 * changed. checkOverrideTargets needs just the stems and the options, so it can run before there
 * are tracks.
 */
#include "tools/render/PresetSetup.h"

#include "tools/host/MessageLoop.h"
#include "tools/render/Text.h"

#include "presets/FactoryPresets.h"

namespace bw::render
{
namespace
{
bool targets (const Track& track, const juce::String& stem)
{
    // Either name will do, so one override applies to several stems if they share a name.
    return track.stem->outputName == stem || track.stem->name == stem;
}

juce::String stemList (const std::vector<Stem>& stems)
{
    juce::StringArray names;
    for (const auto& s : stems)
        names.addIfNotAlreadyThere (s.outputName);
    return names.joinIntoString (", ");
}

float presetValue (const bw::FactoryPreset& preset, int slot)
{
    // The order has to match kPresetParamIds, as both are indexed by the same slot, 0 to 9.
    const float values[10] = { preset.mode,   preset.role,    preset.priority, preset.amount,  preset.maxCut,
                               preset.attack, preset.release, preset.rangeLo,  preset.rangeHi, preset.mix };
    return values[slot];
}

bool carriesPreset (const std::array<float, bw::kNumParameters>& values, int presetIndex)
{
    for (int slot = 0; slot < 10; ++slot)
    {
        const int param = findParameter (bw::kPresetParamIds[slot]);
        const auto& def = bw::kParameterDefs[param];
        // A normalised float carries the real value to well within a thousandth of the range.
        const float tolerance = 1.0e-3f * (def.maxValue - def.minValue);
        // A range of 0 to 100 allows a difference of 0.1. Parameters outside the ten slots are not
        // compared.
        if (std::abs (values[(size_t) param] - presetValue (bw::kFactoryPresets[presetIndex], slot)) > tolerance)
            return false;
    }
    return true;
}
} // namespace

Failure checkOverrideTargets (const std::vector<Stem>& stems, const Options& options)
{
    auto known = [&stems] (const juce::String& name)
    {
        for (const auto& s : stems)
            if (s.outputName == name || s.name == name)
                return true;
        return false;
    };
    // applyOverrides silently skips a name that matches no track, so a typo has to be caught here.
    for (const auto& o : options.presets)
        if (! known (o.stem))
            return fail (Exit::usage, "--preset", "kein Stem '" + o.stem + "' (Stems: " + stemList (stems) + ")");
    for (const auto& o : options.params)
        if (! known (o.stem))
            return fail (Exit::usage, "--param", "kein Stem '" + o.stem + "' (Stems: " + stemList (stems) + ")");
    return {};
}

void awaitAutomaticPresets (std::vector<Track>& tracks, int timeoutMs)
{
    for (auto& t : tracks)
    {
        const auto name = trackNameForPlugin (t.stem->name);
        // The rule gets the same shortened name as the plug-in, so both decide on the same text.
        t.expectedPreset = bw::presetIndexForTrackName (name);
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        t.plugin->updateTrackProperties (properties);
    }

    // One deadline serves all tracks, as their names have all been sent by now. Running out of
    // time is not reported as a failure: autoPresetSeen just stays false.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        bool allDecided = true;
        for (auto& t : tracks)
        {
            // A name the rules cannot use gets no preset at all: nothing to wait for.
            if (! t.autoPresetSeen && t.expectedPreset >= 0)
                t.autoPresetSeen = carriesPreset (t.params.allReal(), t.expectedPreset);
            allDecided = allDecided && (t.autoPresetSeen || t.expectedPreset < 0);
        }
        // Tested after the comparison, so even a timeout of 0 looks at the tracks once.
        if (allDecided || juce::Time::getMillisecondCounter() >= deadline)
            return;
        bw::host::runMessageLoopFor (50);
    }
}

Failure applyOverrides (std::vector<Track>& tracks, const Options& options)
{
    const int quality = findParameter ("quality");
    for (auto& t : tracks)
    {
        // A negative level leaves the quality as it is.
        if (options.qualityLevel >= 0)
            t.params.setReal (quality, (float) options.qualityLevel);

        for (const auto& o : options.presets)
        {
            if (! targets (t, o.stem))
                continue;
            // What the plug-in's own preset menu does: the ten values of the row, nothing else.
            const auto& preset = bw::kFactoryPresets[o.presetIndex];
            for (int slot = 0; slot < 10; ++slot)
                t.params.setReal (findParameter (bw::kPresetParamIds[slot]), presetValue (preset, slot));
            t.overrides.add ("--preset " + juce::String::fromUTF8 (preset.name));
        }

        // Single parameters come after the presets, so a --param wins over a --preset for the same
        // stem.
        for (const auto& o : options.params)
        {
            if (! targets (t, o.stem))
                continue;
            const auto& def = bw::kParameterDefs[o.paramIndex];
            if (! t.params.setFromText (o.paramIndex, o.value))
                return fail (Exit::usage, "--param",
                             "'" + o.value + "' ist kein Wert für "_u8 + def.id + " (Stem " + t.stem->outputName + ")");
            // Records the value as the plug-in now shows it, not as typed, so snapping and
            // clamping become visible.
            t.overrides.add (juce::String (def.id) + "=" + t.params.text (o.paramIndex));
        }
    }
    return {};
}

int matchFactoryPreset (const std::array<float, bw::kNumParameters>& values)
{
    // If several presets match within the tolerance, the lowest index is returned.
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        if (carriesPreset (values, i))
            return i;
    return -1;
}
} // namespace bw::render
