#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace bw
{
// A factory preset sets ten parameters; quality, mirror and deltaListen are never touched.
struct FactoryPreset
{
    const char* name;
    float mode, role, priority, amount, maxCut, attack, release, rangeLo, rangeHi, mix;
};

inline constexpr int kNumFactoryPresets = 17;
inline constexpr int kMasterPresetIndex = 16;
inline constexpr int kFallbackPresetIndex = 7;

// The IDs a preset row sets, in the order of its values.
inline constexpr const char* kPresetParamIds[10] = { "mode",   "role",    "priority", "amount",  "maxCut",
                                                     "attack", "release", "rangeLo",  "rangeHi", "mix" };

// clang-format off
inline constexpr FactoryPreset kFactoryPresets[kNumFactoryPresets] = {
    // name              mode role prio amount cut attack release lo     hi       mix
    { "Kick",             1, 0, 10, 100, 6,  5,  100, 40,   8000,  100 },
    { "Drums (Bus)",      1, 0, 8,  100, 5,  5,  120, 60,   12000, 100 },
    { "Sub Bass",         1, 0, 9,  120, 9,  4,  120, 40,   250,   100 },
    { "Bass",             1, 0, 7,  110, 8,  8,  150, 40,   1200,  100 },
    { "Snare",            1, 0, 8,  100, 5,  4,  100, 150,  10000, 100 },
    { "HiHat/Cyms",       1, 0, 6,  100, 4,  3,  90,  2000, 18000, 100 },
    { "Percussion",       0, 0, 5,  100, 6,  5,  120, 200,  14000, 100 },
    { "Synth",            0, 0, 5,  100, 6,  15, 250, 100,  18000, 100 },
    { "Lead",             1, 0, 8,  100, 6,  10, 200, 200,  18000, 100 },
    { "Pluck/Arp",        0, 0, 5,  110, 7,  8,  150, 150,  16000, 100 },
    { "Piano/Keys",       0, 0, 4,  110, 7,  15, 250, 80,   14000, 100 },
    { "Guitar",           0, 0, 5,  110, 7,  12, 200, 100,  12000, 100 },
    { "Strings/Brass",    0, 0, 3,  120, 8,  25, 400, 150,  16000, 100 },
    { "Pad",              0, 0, 3,  130, 9,  20, 350, 150,  18000, 100 },
    { "FX/Riser",         0, 0, 2,  150, 12, 15, 300, 100,  18000, 100 },
    { "Vocal",            1, 0, 9,  100, 6,  10, 180, 200,  12000, 100 },
    { "Master-Zentrale",  0, 1, 5,  100, 6,  10, 150, 40,   18000, 100 },
};
// clang-format on

// A row's values in the order of kPresetParamIds.
inline std::array<float, 10> presetValues (const FactoryPreset& row)
{
    return { row.mode,   row.role,    row.priority, row.amount,  row.maxCut,
             row.attack, row.release, row.rangeLo,  row.rangeHi, row.mix };
}

// A track-name rule: the first pattern found in the padded, lower-cased name picks the preset.
// Rule order is the tie-break. Patterns with a blank on each side match whole words only,
// because the name is tested with one blank added on each side. Patterns are UTF-8; unused
// slots are null.
struct NameRule
{
    const char* patterns[8];
    int presetIndex;
};

// The rules presetIndexForTrackName walks, in their order.
struct NameRuleTable
{
    const NameRule* first;
    size_t size;
    const NameRule* begin() const noexcept { return first; }
    const NameRule* end() const noexcept { return first + size; }
};
NameRuleTable trackNameRules() noexcept;

// The factory preset a host track name suggests, or -1 when the name gives nothing to match.
int presetIndexForTrackName (const juce::String& trackName);

// Sets the ten parameters of row index with host notification; other indices do nothing.
void applyPreset (juce::AudioProcessorValueTreeState& state, int index);

// Lower-cases with full Unicode case mapping ("BLÄSER" becomes "bläser"), unlike
// juce::String::toLowerCase, which leaves non-ASCII letters alone on Linux.
juce::String toLowerUnicode (const juce::String& text);
} // namespace bw
