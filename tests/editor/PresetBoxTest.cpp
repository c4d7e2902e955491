/*
 * Drives the preset menu the way a user would and checks what the processor's parameters, the
 * preset folder and the box hold afterwards. A test puts files into the folder, open() builds the
 * menu from them, and pick() selects an item ID with the change handler running before it returns.
 * The ID decides what happens: 1 is the custom entry, 2 to 18 are factory presets, 900 and 901 are
 * commands, 999 is a disabled placeholder, and user presets count up from 1000. Files must exist
 * before open(), or the list must be rebuilt through onBeforePopup or finishSave, before they have
 * an ID to pick.
 */
#include "presets/FactoryPresets.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using bw::test::EditorTest;
using bw::test::menuEntries;
using bw::test::presetFolder;
using bw::test::setParam;
using bw::test::writePresetFile;
using bw::ui::utf8;

namespace
{
// A preset file as the editor writes them, with the amount given and every other parameter absent.
juce::String presetText (float amount)
{
    // The name attribute is "x" whatever the file is called, so a test that finds the file's own
    // name in the menu also shows that entries are named after files, not after this attribute.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS bwPreset=\"1\" name=\"x\">"
           "<PARAM id=\"amount\" value=\"" +
           juce::String (amount) + "\"/></PARAMETERS>";
}

// Returns the user presets in menu order. The limit of 1000 leaves out the placeholder 999 and the
// commands 900 and 901, so an empty folder gives an empty vector even though the menu still shows
// a line there.
std::vector<juce::String> userSection (juce::ComboBox& box)
{
    std::vector<juce::String> names;
    for (const auto& entry : menuEntries (box))
        if (entry.id >= 1000)
            names.push_back (entry.text);
    return names;
}
} // namespace

TEST_F (EditorTest, MenuListsFactoryPresetsAndCommandsWithAnEmptyUserSection)
{
    auto& e = open();
    const auto entries = menuEntries (e.presetBox);
    // In menu order: custom entry, Factory heading, 17 presets, User heading, placeholder,
    // separator, two commands, 24 in all. A new factory preset changes the 17 here and the index
    // of the last preset checked below.
    ASSERT_EQ (entries.size(), (size_t) (1 + 1 + 17 + 1 + 1 + 1 + 2));

    size_t i = 0;
    EXPECT_EQ (entries[i].id, 1);
    EXPECT_EQ (entries[i++].text, utf8 ("— Custom —"));
    // The index moves on only in the last check of each entry, through i++, so checks added for an
    // entry belong before that one.
    EXPECT_TRUE (entries[i].heading);
    EXPECT_EQ (entries[i++].text, "Factory");
    for (int k = 0; k < bw::kNumFactoryPresets; ++k, ++i)
    {
        EXPECT_EQ (entries[i].id, k + 2);
        EXPECT_EQ (entries[i].text, utf8 (bw::kFactoryPresets[k].name));
        EXPECT_TRUE (entries[i].enabled);
    }
    // Two entries precede the presets, so the 17th sits at index 18. Its ID is 18 as well, from k
    // = 16 plus 2.
    EXPECT_EQ (entries[2 + 16].text, "Master-Zentrale");
    EXPECT_TRUE (entries[i].heading);
    EXPECT_EQ (entries[i++].text, utf8 ("— User —"));
    EXPECT_EQ (entries[i].id, 999);
    EXPECT_EQ (entries[i].text, "(noch keine eigenen Presets)");
    EXPECT_FALSE (entries[i++].enabled);
    EXPECT_TRUE (entries[i++].separator);
    EXPECT_EQ (entries[i].id, 900);
    EXPECT_EQ (entries[i++].text, utf8 ("Speichern…"));
    EXPECT_EQ (entries[i].id, 901);
#if JUCE_MAC
    EXPECT_EQ (entries[i++].text, "Ordner im Finder zeigen");
#else
    EXPECT_EQ (entries[i++].text, "Ordner im Dateimanager zeigen");
#endif
}

TEST_F (EditorTest, UserPresetsAreListedInNaturalOrderWithoutSubfoldersOrOtherFiles)
{
    // Written out of order on purpose: "bass" must sort between "Alpha" and "Preset 9" regardless
    // of case, and 9 must come before 10, which a plain character comparison would reverse.
    for (const char* name : { "Preset 10", "Preset 9", "bass", "Alpha", "Zeta" })
        writePresetFile (juce::String (name) + ".bwpreset", presetText (50.0f));
    writePresetFile ("notes.txt", "x");
    presetFolder().getChildFile ("Sub").createDirectory();
    presetFolder().getChildFile ("Sub/Hidden.bwpreset").replaceWithText (presetText (50.0f));

    auto& e = open();
    const std::vector<juce::String> expected = { "Alpha", "bass", "Preset 9", "Preset 10", "Zeta" };
    EXPECT_EQ (userSection (e.presetBox), expected);
    // A user ID is only a position in the sorted list, here 1000 for "Alpha" up to 1004 for
    // "Zeta". The same preset can get another ID once files are added or removed.
    for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_EQ (e.presetBox.getItemText (e.presetBox.indexOfItemId (1000 + (int) j)), expected[j]);
    EXPECT_EQ (e.presetBox.indexOfItemId (999), -1);
    EXPECT_EQ (e.presetBox.indexOfItemId (1005), -1); // nothing else was found
}

TEST_F (EditorTest, OpeningTheMenuPicksUpPresetsAddedMeanwhile)
{
    auto& e = open();
    ASSERT_TRUE (userSection (e.presetBox).empty());
    pick (4); // Sub Bass stays shown across the rebuild

    writePresetFile ("Von Hand.bwpreset", presetText (80.0f));
    ASSERT_TRUE (e.presetBox.onBeforePopup != nullptr);
    // Called directly because no popup opens in the test; this hook is what reads the folder
    // again.
    e.presetBox.onBeforePopup();

    EXPECT_EQ (userSection (e.presetBox), std::vector<juce::String>{ "Von Hand" });
    EXPECT_EQ (e.presetBox.getText(), "Sub Bass");
    EXPECT_EQ (e.editor.shownPresetId(), 4);
}

TEST_F (EditorTest, PickingAFactoryPresetAppliesIt)
{
    auto& e = open();
    pick (5); // Bass: priority mode, priority 7, amount 110, range up to 1200 Hz

    EXPECT_EQ (value ("mode"), 1.0f);
    EXPECT_EQ (value ("priority"), 7.0f);
    EXPECT_EQ (value ("amount"), 110.0f);
    EXPECT_NEAR (value ("rangeHi"), 1200.0f, 0.5f);
    EXPECT_EQ (e.editor.shownPresetId(), 5);
    EXPECT_EQ (e.presetBox.getText(), "Bass");
    EXPECT_TRUE (e.editor.currentUserPreset().isEmpty());

    pick (18); // the master preset turns the window into the Master view within a tick
    tick();
    EXPECT_TRUE (e.matrixView.isVisible());
}

TEST_F (EditorTest, PickingAUserPresetLoadsItAndRemembersItsName)
{
    writePresetFile ("Mein Bass.bwpreset", presetText (42.0f));
    auto& e = open();
    // Moved away from the default of 6 first, otherwise the reset of a parameter missing from the
    // file could not be seen.
    setParam (*processor, "maxCut", 12.0f);

    pick (1000);

    EXPECT_EQ (value ("amount"), 42.0f);
    EXPECT_FLOAT_EQ (value ("maxCut"), 6.0f); // absent from the file: back to its default
    EXPECT_EQ (e.editor.currentUserPreset(), "Mein Bass");
    EXPECT_EQ (e.editor.shownPresetId(), 1000);
    EXPECT_EQ (e.presetBox.getText(), "Mein Bass");
}

TEST_F (EditorTest, ABrokenUserPresetIsRefusedAndTheBoxGoesBack)
{
    struct Case
    {
        const char* what;
        juce::String content;
        bool deleteAfterListing;
    };
    const Case cases[] = {
        { "not XML", "kein XML", false },
        { "wrong root", "<bwPreset><PARAM id=\"amount\" value=\"10\"/></bwPreset>", false },
        { "no amount", "<PARAMETERS><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>", false },
        { "gone since the menu was built", presetText (10.0f), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Leaves "Kaputt" as the only user preset in each round, so it is sure to have ID 1000.
        presetFolder().deleteRecursively();
        const auto file = writePresetFile ("Kaputt.bwpreset", c.content);
        auto& e = open();
        pick (2); // Kick
        // 33 differs from the 10 that three of the contents carry, so even a partly applied file
        // would show up in the amount.
        setParam (*processor, "amount", 33.0f);
        if (c.deleteAfterListing)
            file.deleteFile();

        // In the last case the file is valid but was deleted after open() listed it. The entry is
        // still in the menu, so the failure happens while loading.
        pick (1000);

        EXPECT_EQ (value ("amount"), 33.0f);
        EXPECT_EQ (e.presetBox.getText(), "Kick");
        EXPECT_EQ (e.presetBox.getSelectedId(), 2);
        EXPECT_EQ (e.editor.shownPresetId(), 2);
        EXPECT_TRUE (e.editor.currentUserPreset().isEmpty());
    }
}

TEST_F (EditorTest, SaveAndRevealActAsCommandsAndKeepThePreviousEntry)
{
    auto& e = open();
    int saves = 0;
    juce::File revealed;
    // Counting and recording stand in for the real commands, so no dialog or file manager opens.
    // The lambdas hold references to this test's locals and must not run after it ends.
    e.editor.setMenuCommands ([&] { ++saves; }, [&] (const juce::File& folder) { revealed = folder; });

    pick (9); // Synth
    pick (900);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (e.presetBox.getText(), "Synth");
    EXPECT_EQ (e.presetBox.getSelectedId(), 9);

    presetFolder().deleteRecursively();
    pick (901);
    EXPECT_EQ (revealed, presetFolder());
    EXPECT_TRUE (revealed.isDirectory()); // created again before it is shown
    EXPECT_EQ (e.presetBox.getText(), "Synth");

    // Commands again from "— Custom —".
    pick (1);
    pick (900);
    EXPECT_EQ (saves, 2);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
}

TEST_F (EditorTest, PickingCustomForgetsTheUserPreset)
{
    writePresetFile ("Eins.bwpreset", presetText (70.0f));
    auto& e = open();
    pick (1000);
    ASSERT_EQ (e.editor.currentUserPreset(), "Eins");

    pick (1);
    EXPECT_TRUE (e.editor.currentUserPreset().isEmpty());
    EXPECT_EQ (e.editor.shownPresetId(), 1);
    EXPECT_EQ (value ("amount"), 70.0f); // no parameter changes
}

TEST_F (EditorTest, ACurrentUserPresetWhoseFileVanishedFallsBackToCustom)
{
    const auto file = writePresetFile ("Weg.bwpreset", presetText (70.0f));
    auto& e = open();
    pick (1000);
    file.deleteFile();

    // The rebuild finds no file for the current name, so the selection falls to custom, unlike a
    // failed pick, which returns to the entry shown before.
    e.presetBox.onBeforePopup();
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_EQ (e.editor.shownPresetId(), 1);
}

//==============================================================================
TEST_F (EditorTest, SaveDialogProposesANameFromWhatIsShown)
{
    writePresetFile ("Live Set.bwpreset", presetText (70.0f));
    auto& e = open();
    const auto folder = presetFolder();

    // The proposal follows the selection: custom gives "Mein Preset", a factory preset its name
    // plus " eigen", and a user preset its own name, so saving that one again targets the same
    // file.
    EXPECT_EQ (e.editor.saveDialogInitialFile(), folder.getChildFile ("Mein Preset.bwpreset"));

    pick (2);
    EXPECT_EQ (e.editor.saveDialogInitialFile(), folder.getChildFile ("Kick eigen.bwpreset"));

    pick (7); // "HiHat/Cyms": the slash cannot be part of a file name
    EXPECT_EQ (e.editor.saveDialogInitialFile(), folder.getChildFile ("HiHatCyms eigen.bwpreset"));

    pick (1000);
    EXPECT_EQ (e.editor.saveDialogInitialFile(), folder.getChildFile ("Live Set.bwpreset"));

    pick (1);
    EXPECT_EQ (e.editor.saveDialogInitialFile(), folder.getChildFile ("Mein Preset.bwpreset"));
}

TEST_F (EditorTest, ProposedSaveNameNeverLeavesThePresetFolder)
{
    const auto folder = presetFolder();
    for (const char* name : { "../../outside", "/etc/passwd", "..", "sub/dir\\name", "~/x" })
    {
        SCOPED_TRACE (name);
        // juce::File::getChildFile resolves ".." and takes an absolute path as it stands, so a raw
        // name could point elsewhere. Comparing the parent directory also rules out subfolders.
        const auto proposed = bw::ui::proposedPresetFile (name, bw::ui::presetid::custom);
        EXPECT_EQ (proposed.getParentDirectory(), folder) << proposed.getFullPathName();
        EXPECT_TRUE (proposed.hasFileExtension (".bwpreset"));
    }
}

TEST_F (EditorTest, SavingWritesThePresetAndSelectsIt)
{
    auto& e = open();
    pick (2); // Kick
    setParam (*processor, "mirror", 40.0f);

    // finishSave takes the file a save dialog would deliver, so the whole save runs without a
    // window.
    ASSERT_TRUE (e.editor.finishSave (e.editor.saveDialogInitialFile()));

    const auto file = presetFolder().getChildFile ("Kick eigen.bwpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getStringAttribute ("bwPreset"), "1");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Kick eigen");
    EXPECT_EQ (xml->getNumChildElements(), 13);

    EXPECT_EQ (e.editor.currentUserPreset(), "Kick eigen");
    EXPECT_EQ (e.presetBox.getText(), "Kick eigen");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000);
    EXPECT_EQ (e.editor.shownPresetId(), 1000);

    // The saved file loads back what was saved.
    setParam (*processor, "mirror", 0.0f);
    // The save left 1000 selected, and a combo box sends no change when the same entry is set
    // again. Going through custom makes the next pick really load the file.
    pick (1);
    pick (1000);
    EXPECT_EQ (value ("mirror"), 40.0f);
}

TEST_F (EditorTest, SavedFilesAlwaysGetThePresetExtension)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        { "Ohne Endung", "Ohne Endung.bwpreset" },
        { "My.Preset", "My.bwpreset" },
        { "Normal.bwpreset", "Normal.bwpreset" },
    };

    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        ASSERT_TRUE (e.editor.finishSave (presetFolder().getChildFile (c.chosen)));
        const auto written = presetFolder().getChildFile (c.written);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (e.presetBox.getText(), written.getFileNameWithoutExtension());
    }
    EXPECT_FALSE (presetFolder().getChildFile ("Ohne Endung").exists());
    EXPECT_FALSE (presetFolder().getChildFile ("My.Preset").exists());

    // The extension is recognised in any case and kept as typed.
    ASSERT_TRUE (e.editor.finishSave (presetFolder().getChildFile ("Gross.BWPRESET")));
    EXPECT_TRUE (presetFolder().getChildFile ("Gross.BWPRESET").existsAsFile());
    // The pattern would also match a second file such as "Gross.BWPRESET.bwpreset", so a count of
    // 1 shows that no other ending was added.
    EXPECT_EQ (presetFolder().findChildFiles (juce::File::findFiles, false, "Gross.*").size(), 1);
}

TEST_F (EditorTest, SavingOverAnExistingPresetReplacesItAndListsItOnce)
{
    auto& e = open();
    setParam (*processor, "amount", 10.0f);
    ASSERT_TRUE (e.editor.finishSave (presetFolder().getChildFile ("Doppelt.bwpreset")));
    setParam (*processor, "amount", 190.0f);
    ASSERT_TRUE (e.editor.finishSave (presetFolder().getChildFile ("Doppelt.bwpreset")));

    EXPECT_EQ (userSection (e.presetBox), std::vector<juce::String>{ "Doppelt" });
    // 100 matches neither saved amount, so the 190 expected below can only come from the file, and
    // from its second version.
    setParam (*processor, "amount", 100.0f);
    pick (1);
    pick (1000);
    EXPECT_EQ (value ("amount"), 190.0f);
}

TEST_F (EditorTest, ACancelledOrFailedSaveChangesNothing)
{
    auto& e = open();
    pick (6); // Snare

    // An empty juce::File is what a file chooser returns when the user cancels.
    EXPECT_FALSE (e.editor.finishSave (juce::File()));

    // A parent that is a file cannot become a folder, so the write fails.
    const auto blocker = writePresetFile ("blocker.txt", "x");
    EXPECT_FALSE (e.editor.finishSave (blocker.getChildFile ("Neu.bwpreset")));

    EXPECT_EQ (e.presetBox.getText(), "Snare");
    EXPECT_TRUE (e.editor.currentUserPreset().isEmpty());
    // The blocker file lies in the preset folder but has another extension, so the user section
    // stays empty unless the failed save left an entry behind.
    EXPECT_TRUE (userSection (e.presetBox).empty());
}
