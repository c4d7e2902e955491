/*
 * Builds the editor's changing strings from plain values: knob tooltips, the status and latency
 * lines, and the name and file a save dialog proposes. The functions keep no state, so the refresh
 * tick can compare a new line with the last one and touch the label only when they differ.
 */
#include "editor/EditorTexts.h"

#include "common/FileInFolder.h"
#include "editor/ControlDefs.h"
#include "engine/QualityLevels.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"

namespace bw::ui
{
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
    // IDs 2 to 18 map to table indices 0 to 16, so ID 5 reads entry 3. The range test keeps other
    // menu IDs, such as 900 for save, from indexing the table.
    if (shownPresetId >= presetid::firstFactory && shownPresetId <= presetid::lastFactory)
        return utf8 (bw::kFactoryPresets[shownPresetId - presetid::firstFactory].name) + " eigen";
    return "Mein Preset";
}

juce::File proposedPresetFile (const juce::String& currentUserPresetName, int shownPresetId)
{
    const auto name = defaultPresetName (currentUserPresetName, shownPresetId);
    return bw::fileInFolder (bw::userpresets::directory(),
                             juce::File::createLegalFileName (name) + bw::userpresets::kExtension);
}
} // namespace bw::ui
