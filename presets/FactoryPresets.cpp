/*
 * Maps a host track name to a factory preset index by an ordered substring search, and writes a
 * preset row into the parameter state. Matching needs lower case on both sides: the name is folded
 * here, while the patterns are stored that way.
 */
#include "presets/FactoryPresets.h"

#include <locale.h>
#include <wctype.h>

namespace bw
{
namespace
{
// Specific rules must precede general ones: "bassdrum" gives 0 because its rule comes before
// "bass" (3), and "synth lead" gives 8, not 7.
constexpr NameRule rules[] = {
    { { "sub", "808" }, 2 },
    { { "kick", " bd ", "bassdrum" }, 0 },
    { { "snare", " sd ", "rim" }, 4 },
    { { "hat", " hh ", "cymbal", "ride", "crash", "shaker" }, 5 },
    { { "perc", "conga", "bongo", "tamb" }, 6 },
    { { "drum", "schlagz", "clap", "tom", "beat" }, 1 },
    { { "bass" }, 3 },
    { { "vox", "vocal", "voice", "gesang", "stimme", "adlib", "choir" }, 15 },
    { { "lead" }, 8 },
    { { "pluck", "arp" }, 9 },
    { { "piano", "keys", "rhodes", "epiano", "klavier", "organ", "orgel" }, 10 },
    { { "guit", "gitarre", "gtr" }, 11 },
    { { "string", "streicher", "brass", "bl\xc3\xa4ser", "horn", "orch" }, 12 },
    { { "pad", "atmo", "ambien", "drone" }, 13 },
    { { "fx", "riser", "sweep", "impact", "noise", "effekt" }, 14 },
    { { "synth", "chord", "stab" }, 7 },
};

// Resolved once, on the first call, and kept for the life of the process; null when none of the
// names exists, which callers must handle.
locale_t unicodeLocale()
{
    static const locale_t locale = []
    {
        for (const char* name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" })
            if (auto l = newlocale (LC_CTYPE_MASK, name, (locale_t) nullptr))
                return l;
        return (locale_t) nullptr;
    }();
    return locale;
}
} // namespace

juce::String toLowerUnicode (const juce::String& text)
{
    const auto locale = unicodeLocale();
    if (locale == nullptr)
        return text.toLowerCase();

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += (juce::juce_wchar) towlower_l ((wint_t) p.getAndAdvance(), locale);
    return result;
}

NameRuleTable trackNameRules() noexcept
{
    return { rules, std::size (rules) };
}

int presetIndexForTrackName (const juce::String& trackName)
{
    // Only the part after the last slash counts: "Drums/Kick 1" becomes "kick 1", and "Drums/"
    // ends up empty and gives -1.
    const auto name = toLowerUnicode (trackName.fromLastOccurrenceOf ("/", false, false).trim());
    if (name.isEmpty())
        return -1;
    // Whole-name comparison: "master bus" is not caught here and ends at the fallback, 7.
    if (name == "main" || name == "master")
        return kMasterPresetIndex;

    const auto padded = " " + name + " ";
    for (const auto& rule : trackNameRules())
        for (const char* pattern : rule.patterns)
            if (pattern != nullptr && padded.contains (juce::String::fromUTF8 (pattern)))
                return rule.presetIndex;

    return kFallbackPresetIndex;
}

void applyPreset (juce::AudioProcessorValueTreeState& state, int index)
{
    if (index < 0 || index >= kNumFactoryPresets)
        return;
    const auto values = presetValues (kFactoryPresets[index]);
    // Rows hold real values, but the setter takes 0 to 1, hence the conversion; an ID the state
    // lacks is skipped.
    for (size_t i = 0; i < values.size(); ++i)
        if (auto* param = state.getParameter (kPresetParamIds[i]))
            param->setValueNotifyingHost (param->convertTo0to1 (values[i]));
}
} // namespace bw
