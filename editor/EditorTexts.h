#pragma once

#include "generated/Version.h"

#include <juce_core/juce_core.h>

namespace bw::ui
{
using bw::kVersionText;

// Every non-ASCII text of the editor is a UTF-8 literal; juce::String (const char*) would read
// it as Latin-1.
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// A knob's tooltip with the hint about the double-click that every knob tooltip ends with.
juce::String knobTooltipText (const char* tooltip);

// Item ids of the preset menu.
namespace presetid
{
inline constexpr int custom = 1;
inline constexpr int firstFactory = 2; // factory index + 2
inline constexpr int lastFactory = 18;
inline constexpr int noUserPresets = 999;
inline constexpr int firstUser = 1000; // index into the listed user preset files + 1000
inline constexpr int save = 900;
inline constexpr int revealFolder = 901;
} // namespace presetid

// A text that names something of the operating system, by platform: the editor shows the one of
// the system it runs on.
struct PlatformText
{
    const char* macOS;
    const char* otherSystems;
};

inline const char* onThisSystem (const PlatformText& text)
{
#if JUCE_MAC
    return text.macOS;
#else
    return text.otherSystems;
#endif
}

// The preset menu's command that shows the user preset folder in the system's file browser.
inline constexpr PlatformText kRevealFolderText{ "Ordner im Finder zeigen", "Ordner im Dateimanager zeigen" };

// "Bus: shm · Slot 3 · 2 Peers · PID 4711 · Standard"; the last item names the quality level
// the audio callback last ran at.
juce::String statusLineText (bool busMapped, int ownSlot, int freshPeers, int hostPid, int qualityLevel);

// "Latenz 2048 smp  ·  v" and the product version.
juce::String latencyLineText (int latencySamples);

// The name the save dialog proposes: the user preset last loaded or saved, else the shown
// factory preset's name + " eigen", else "Mein Preset". Not yet made a legal file name.
juce::String defaultPresetName (const juce::String& currentUserPresetName, int shownPresetId);

// The file the save dialog starts with: that name made a legal file name, with the preset
// extension, in the user preset folder whatever the name holds.
juce::File proposedPresetFile (const juce::String& currentUserPresetName, int shownPresetId);
} // namespace bw::ui
