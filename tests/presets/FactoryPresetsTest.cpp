/*
 * Checks the factory preset table against a second, hand-kept copy, its values against the
 * parameter ranges, and what applying a preset and matching a track name do. One column order
 * links the expected rows, the id list and rowValue, so a column index means the same parameter in
 * all three. The position of a row is the preset's index, which the track name cases use as their
 * expected result. Adding, removing or moving a preset therefore means changing both expected
 * tables together.
 */
#include "presets/FactoryPresets.h"
#include "tests/plugin/StateTestSupport.h"

#include <cmath>
#include <cstring>

using namespace bw::test;

namespace
{
struct Row
{
    const char* name;
    float values[10]; // mode, role, priority, amount, maxCut, attack, release, rangeLo, rangeHi, mix
};

// The row's position counts from 0: "Kick" is preset 0 and "Master-Zentrale" is preset 16, the
// only row with role 1.
const Row kExpectedRows[] = {
    { "Kick", { 1, 0, 10, 100, 6, 5, 100, 40, 8000, 100 } },
    { "Drums (Bus)", { 1, 0, 8, 100, 5, 5, 120, 60, 12000, 100 } },
    { "Sub Bass", { 1, 0, 9, 120, 9, 4, 120, 40, 250, 100 } },
    { "Bass", { 1, 0, 7, 110, 8, 8, 150, 40, 1200, 100 } },
    { "Snare", { 1, 0, 8, 100, 5, 4, 100, 150, 10000, 100 } },
    { "HiHat/Cyms", { 1, 0, 6, 100, 4, 3, 90, 2000, 18000, 100 } },
    { "Percussion", { 0, 0, 5, 100, 6, 5, 120, 200, 14000, 100 } },
    { "Synth", { 0, 0, 5, 100, 6, 15, 250, 100, 18000, 100 } },
    { "Lead", { 1, 0, 8, 100, 6, 10, 200, 200, 18000, 100 } },
    { "Pluck/Arp", { 0, 0, 5, 110, 7, 8, 150, 150, 16000, 100 } },
    { "Piano/Keys", { 0, 0, 4, 110, 7, 15, 250, 80, 14000, 100 } },
    { "Guitar", { 0, 0, 5, 110, 7, 12, 200, 100, 12000, 100 } },
    { "Strings/Brass", { 0, 0, 3, 120, 8, 25, 400, 150, 16000, 100 } },
    { "Pad", { 0, 0, 3, 130, 9, 20, 350, 150, 18000, 100 } },
    { "FX/Riser", { 0, 0, 2, 150, 12, 15, 300, 100, 18000, 100 } },
    { "Vocal", { 1, 0, 9, 100, 6, 10, 180, 200, 12000, 100 } },
    { "Master-Zentrale", { 0, 1, 5, 100, 6, 10, 150, 40, 18000, 100 } },
};

// Must keep the column order of Row::values and rowValue, because the tests look up all three with
// the same index.
const char* const kPresetIds[10] = { "mode",   "role",    "priority", "amount",  "maxCut",
                                     "attack", "release", "rangeLo",  "rangeHi", "mix" };

const bw::ParameterDef& defOf (const char* id)
{
    for (const auto& def : bw::kParameterDefs)
        if (std::strcmp (def.id, id) == 0)
            return def;
    // There is no definition to refer to for an unknown id, so the test fails with that id as the
    // message.
    throw std::runtime_error (id);
}

// Turns the named fields of a preset into a column lookup. The index must be 0 to 9 and is not
// checked.
float rowValue (const bw::FactoryPreset& row, int i)
{
    const float values[10] = { row.mode,   row.role,    row.priority, row.amount,  row.maxCut,
                               row.attack, row.release, row.rangeLo,  row.rangeHi, row.mix };
    return values[i];
}

struct NameCase
{
    const char* trackName; // UTF-8
    // Index into the preset table, or -1 when the name chooses no preset.
    int preset;
};

// A name that is blank, or blank after its last slash, gives -1, while a name that matches no rule
// gives the fallback 7. Where several rules fit, the earlier one wins, so these rows also pin the
// rule order. One literal is split after \x9c because the B and E that follow are hex digits and
// would be read as part of the escape.
const NameCase kNameCases[] = {
    { "Kick In", 0 },
    { "BD", 0 },          // " bd " as a whole word
    { "BD2", 7 },         // no whole word, no other pattern
    { "808 Bass", 2 },    // rule "sub/808" comes before "bass"
    { "Bassdrum", 0 },    // "bassdrum" before "bass"
    { "Bass Guitar", 3 }, // "bass" before "guit"
    { "Lead Vox", 15 },   // vocals before lead
    { "Synth Lead", 8 },  // lead before synth
    { "Brass", 12 },      // "brass" holds no "bass"
    { "Bottom", 1 },      // "tom"
    { "Primary", 4 },     // "rim"
    { "Drums/Kick", 0 },  // only the part after the last slash
    { "Drums/", -1 },
    { "Kick In/", -1 },
    { "  Master  ", 16 },
    { "MAIN", 16 },
    { "master\t", 16 },
    { "Master Bus", 7 }, // only the exact words choose the master preset
    { "Main Vox", 15 },
    { "", -1 },
    { "   ", -1 },
    { "BL\xc3\x84SER", 12 }, // full Unicode lower-casing
    { "Bl\xc3\xa4ser", 12 },
    { "SD", 4 },
    { "Side Chain", 7 }, // "sd" only as a whole word
    { "HH Open", 5 },
    { "Tambourine", 6 },
    { "Schlagzeug", 1 },
    { "E-Gitarre", 11 },
    { "Strings Pad", 12 }, // strings before pads
    { "Atmo", 13 },
    { "Impact FX", 14 },
    { "Vox/Lead", 8 },
    { "Gesang", 15 },
    { "STIMME \xc3\x9c"
      "BER",
      15 },
    { "Chords", 7 },
    { "\xc3\x84\xc3\x96\xc3\x9c", 7 }, // nothing matches: the fallback
    { "Sub Kick", 2 },
};
} // namespace

TEST (FactoryPresets, TableHoldsTheSeventeenRowsInOrder)
{
    // Stops the test on a different count, since the loop below would otherwise read past the end
    // of the expected rows.
    ASSERT_EQ (bw::kNumFactoryPresets, (int) std::size (kExpectedRows));
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        const auto& row = bw::kFactoryPresets[i];
        SCOPED_TRACE (kExpectedRows[i].name);
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ (row.name, kExpectedRows[i].name);
        // Exact comparison works because the expected values are whole numbers small enough for a
        // float to hold without rounding.
        for (int v = 0; v < 10; ++v)
            EXPECT_EQ (rowValue (row, v), kExpectedRows[i].values[v]) << kPresetIds[v];
    }
    for (int v = 0; v < 10; ++v)
        EXPECT_STREQ (bw::kPresetParamIds[v], kPresetIds[v]);
}

TEST (FactoryPresets, EveryValueLiesOnItsParametersRangeAndStep)
{
    for (const auto& row : bw::kFactoryPresets)
        for (int v = 0; v < 10; ++v)
        {
            const auto& def = defOf (kPresetIds[v]);
            const float value = rowValue (row, v);
            SCOPED_TRACE (std::string (row.name) + " " + def.id);
            EXPECT_GE (value, def.minValue);
            EXPECT_LE (value, def.maxValue);
            if (def.step > 0.0f)
            {
                // Steps count from the range's minimum, not from zero. A step such as 0.1 has no
                // exact binary form, so the quotient may miss the whole number slightly, hence the
                // tolerance.
                const double steps = (value - def.minValue) / def.step;
                EXPECT_NEAR (steps, std::round (steps), 1.0e-4);
            }
        }
}

TEST (FactoryPresets, ApplyingAPresetSetsItsTenParametersWithoutGestures)
{
    for (int index = 0; index < bw::kNumFactoryPresets; ++index)
    {
        SCOPED_TRACE (bw::kFactoryPresets[index].name);
        // A new processor for each preset keeps the values of the previous one from hiding a
        // parameter that was not set.
        BandwardenAudioProcessor processor;
        setNonDefaults (processor);
        // Fills slot 0 so that the comparison below has a real snapshot that applying a preset
        // could damage.
        processor.setAbSnapshot (0, processor.createParamSnapshot());
        const auto before = observe (processor);

        // Registered only after the set-up, so the counts cover nothing but the two applyPreset
        // calls.
        HostListener host;
        processor.addListener (&host);
        bw::applyPreset (processor.apvts, index);
        bw::applyPreset (processor.apvts, index); // every parameter is set again, even unchanged
        processor.removeListener (&host);

        for (int v = 0; v < 10; ++v)
        {
            const float expected = rowValue (bw::kFactoryPresets[index], v);
            // The tolerance is relative, to allow for rounding in the parameter's 0 to 1 form:
            // 18000 may be off by 0.18, while an expected 0, as for mode or role, must be met
            // exactly.
            EXPECT_NEAR (real (processor, kPresetIds[v]), expected, expected * 1.0e-5f) << kPresetIds[v];
        }
        // These three are not in kPresetIds and must still have the values from setNonDefaults.
        EXPECT_FLOAT_EQ (real (processor, "quality"), 2.0f);
        EXPECT_FLOAT_EQ (real (processor, "mirror"), 35.0f);
        EXPECT_FLOAT_EQ (real (processor, "deltaListen"), 1.0f);
        const auto after = observe (processor);
        EXPECT_EQ (after.snapshotA, before.snapshotA);
        EXPECT_EQ (after.snapshotB, before.snapshotB);
        EXPECT_EQ (after.abSlot, before.abSlot);
        // Two calls times ten parameters make 20; the second call counts in full although it
        // changes no value.
        EXPECT_EQ (host.totalValueChanges, 20);
        EXPECT_EQ (host.gestureBegins, 0);
        EXPECT_EQ (host.gestureEnds, 0);
    }
}

TEST (FactoryPresets, MasterPresetSwitchesRoleToMasterAndModeToAuto)
{
    BandwardenAudioProcessor processor;
    // Starting from 1 makes sure that the 0 expected below comes from the preset.
    setParam (processor, "mode", 1);
    bw::applyPreset (processor.apvts, bw::kMasterPresetIndex);
    EXPECT_FLOAT_EQ (real (processor, "role"), 1.0f);
    EXPECT_FLOAT_EQ (real (processor, "mode"), 0.0f);
}

TEST (FactoryPresets, IndexOutsideTheTableChangesNothing)
{
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    const auto before = observe (processor);
    HostListener host;
    processor.addListener (&host);
    // 17 is the first index past the table, -1 is what an unmatched track name gives, and the
    // smallest int would overflow if it were negated or decremented.
    for (int index : { 17, -1, 1000, std::numeric_limits<int>::min() })
        bw::applyPreset (processor.apvts, index);
    processor.removeListener (&host);
    EXPECT_EQ (observe (processor), before);
    // Catches values being set again to what they already were, which comparing the two
    // observations cannot show.
    EXPECT_EQ (host.totalValueChanges, 0);
}

TEST (FactoryPresets, TrackNamesChooseTheirPreset)
{
    for (const auto& c : kNameCases)
        EXPECT_EQ (bw::presetIndexForTrackName (juce::String::fromUTF8 (c.trackName)), c.preset)
            << "'" << c.trackName << "'";
}

TEST (FactoryPresets, LowerCasingCoversLettersBeyondAscii)
{
    // Both sides are spelled as UTF-8 bytes, so the encoding of the source does not matter. The
    // last pair is split before its final e, a hex digit that would otherwise join the escape
    // \x9f.
    const std::pair<const char*, const char*> cases[] = {
        { "BL\xc3\x84SER", "bl\xc3\xa4ser" },
        { "\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc" }, // ÄÖÜ
        { "\xc3\x80\xc3\x89\xc3\x8e", "\xc3\xa0\xc3\xa9\xc3\xae" }, // ÀÉÎ
        { "\xce\xa3\xce\x91", "\xcf\x83\xce\xb1" },                 // ΣΑ
        { "Kick In 2", "kick in 2" },
        { "stra\xc3\x9f"
          "e",
          "stra\xc3\x9f"
          "e" }, // ß stays
    };
    for (const auto& [upper, lower] : cases)
        EXPECT_EQ (bw::toLowerUnicode (juce::String::fromUTF8 (upper)), juce::String::fromUTF8 (lower)) << upper;
}
