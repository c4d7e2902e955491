#include "editor/EditorTexts.h"

#include "editor/ControlDefs.h"
#include "engine/QualityLevels.h"
#include "presets/FactoryPresets.h"

#include <cstring>

namespace bw::ui
{
namespace
{
juce::String nameOf (const InstanceRow& row)
{
    return juce::String::fromUTF8 (row.name, (int) strnlen (row.name, sizeof (row.name)));
}
} // namespace

juce::String knobTooltipText (const char* tooltip)
{
    return utf8 (tooltip) + kKnobTooltipSuffix;
}

juce::String statusLineText (bool busMapped, int ownSlot, int freshPeers, int hostPid, int qualityLevel)
{
    const auto dot = utf8 (" · ");
    juce::String text (busMapped ? juce::String ("Bus: shm") : utf8 ("Bus: lokal (shm nicht verfügbar)"));
    text << dot << "Slot " << ownSlot << dot << freshPeers << " Peers" << dot << "PID " << hostPid << dot
         << bw::qualityLevel (qualityLevel).name;
    return text;
}

juce::String latencyLineText (int latencySamples)
{
    juce::String text ("Latenz ");
    text << latencySamples << " smp" << utf8 ("  ·  v") << kVersionText;
    return text;
}

juce::String defaultPresetName (const juce::String& currentUserPresetName, int shownPresetId)
{
    if (currentUserPresetName.isNotEmpty())
        return currentUserPresetName;
    if (shownPresetId >= presetid::firstFactory && shownPresetId <= presetid::lastFactory)
        return utf8 (bw::kFactoryPresets[shownPresetId - presetid::firstFactory].name) + " eigen";
    return "Mein Preset";
}

juce::String busHealthKey (bool busMapped, const juce::String& busError, int hostPid, int ownSlot,
                           const InstanceRow* rows, int rowCount)
{
    juce::String key;
    key.preallocateBytes ((size_t) (32 + 96 * juce::jmax (0, rowCount)));
    key << (busMapped ? "1" : "0") << busError << hostPid << "|" << ownSlot << "|" << rowCount;
    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = rows[i];
        key << "|" << row.slot << nameOf (row) << (juce::int64) row.flags << juce::roundToInt (row.priority)
            << (row.ageMs / 100) << (row.isFresh != 0 ? "1" : "0");
    }
    return key;
}
} // namespace bw::ui
