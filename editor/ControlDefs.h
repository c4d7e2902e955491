#pragma once

namespace bw::ui
{
// One knob of the editor's grid. The texts are UTF-8; build juce::Strings from them with
// juce::String::fromUTF8.
struct ControlDef
{
    const char* paramId;
    const char* label;
    const char* tooltip;
};

inline constexpr int kNumControls = 9;

// The knobs in grid order: row 1 holds 0..4, row 2 holds 5..8 with the quality cell after them.
inline constexpr ControlDef kControlDefs[kNumControls] = {
    { "priority", "PRIORITY", "Priorität 0–10. Im Modus Prio weicht diese Spur nur Spuren mit höherer Priorität aus." },
    { "amount", "AMOUNT", "Stärke des Duckings: 100 % = nominal, bis 200 %." },
    { "maxCut", "MAX CUT", "Maximale Absenkung pro Band (0–18 dB)." },
    { "attack", "ATTACK", "Einsatzzeit des Duckings. Tiefe Bänder reagieren automatisch träger, hohe schneller." },
    { "release", "RELEASE", "Rückkehrzeit, sobald die Überlappung endet." },
    { "rangeLo", "RANGE LO", "Untere Grenze des Arbeitsbereichs – darunter wird nie geduckt." },
    { "rangeHi", "RANGE HI", "Obere Grenze des Arbeitsbereichs – darüber wird nie geduckt." },
    { "mix", "MIX", "Anteil des bearbeiteten Signals. Im Master schaltet 0 % das Ducking aller Spuren aus." },
    { "mirror", "MIRROR", "Mirror: hebt Bänder, die nur diese Spur belegt, sanft an (max. +1.5 dB)." },
};

// The segments of the quality selector, in the order of the parameter's choices.
inline constexpr const char* kQualityLabels[3] = { "ECO", "STD", "HQ" };

// On a Master instance AMOUNT and MIX act on every track; AMOUNT is relabelled there.
inline constexpr int kAmountControl = 1;
inline constexpr int kMixControl = 7;
inline constexpr const char* kMasterAmountLabel = "GLOBAL AMT";
inline constexpr const char* kMasterAmountTooltip = "Globale Stärke: skaliert das Ducking aller Spuren (Master).";

// Appended to every knob tooltip (each tooltip already ends with a full stop).
inline constexpr const char* kKnobTooltipSuffix = " Doppelklick: Standardwert.";

inline constexpr bool actsOnMaster (int controlIndex) noexcept
{
    return controlIndex == kAmountControl || controlIndex == kMixControl;
}

// A Master dims the knobs that only matter on a Track, and the delta button; they stay usable.
inline constexpr float kMasterDimmedAlpha = 0.42f;
} // namespace bw::ui
