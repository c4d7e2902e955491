/*
 * Checks the user preset functions against real files: folder lookup, scanning, loading, saving
 * and the naming of a chosen save file. Most tests create a ScratchFolder, make one kind of
 * bw::userpresets call and compare the outcome with a processor's parameter values or with the
 * folder's contents. Where a test has to tell a reset or an untouched state from values that were
 * there anyway, setNonDefaults changes the processor first. The first test deletes the whole
 * Library folder below homeFolder(), so that function must keep pointing at a disposable home.
 */
#include "presets/UserPresets.h"
#include "common/SafeXml.h"
#include "tests/plugin/StateTestSupport.h"

using namespace bw::test;

namespace
{
// A scratch folder inside the test HOME, removed again afterwards.
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    // Creates missing parent folders first, so a name such as Sub/Inner.bwpreset works. The
    // default content is not a preset at all; it is enough for tests that look only at names.
    juce::File file (const juce::String& name, const juce::String& content = "x") const
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    // The random suffix keeps the folders of different scopes apart. This initialiser runs before
    // the constructor body, so the path is set by the time createDirectory is called.
    juce::File folder =
        homeFolder().getChildFile ("scratch-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
};

// Keeps the order of the files, so comparing the result checks sorting as well as membership,
// without depending on the random folder path.
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}
} // namespace

TEST (UserPresets, FolderIsInTheHomeLibraryAndIsCreatedOnUse)
{
    const auto expected = homeFolder().getChildFile ("Library/Audio/Presets/Kolvane/Bandwarden");
    // Clears what earlier runs left, so the folder can exist afterwards only if directory()
    // created it.
    expected.deleteRecursively();
    EXPECT_EQ (bw::userpresets::directory(), expected);
    EXPECT_TRUE (expected.isDirectory());

    homeFolder().getChildFile ("Library").deleteRecursively();
    bw::userpresets::directory();
    EXPECT_TRUE (expected.isDirectory()) << "missing parents are created as well";
}

TEST (UserPresets, ScanListsPresetFilesInNaturalOrderIgnoringCase)
{
    ScratchFolder scratch;
    // Plain text order would put "Preset 10" before "Preset 9"; natural order compares 9 and 10 as
    // numbers. The list also holds other extensions, a file in a subfolder and a file called
    // bwpreset without a dot, none of which may be listed.
    for (const char* name :
         { "Preset 10.bwpreset", "Preset 9.bwpreset", "preset 2.bwpreset", "Alpha.bwpreset", "beta.bwpreset",
           "notes.txt", "Other.xml", "Sub/Inner.bwpreset", "bwpreset", "Gross.BWPRESET" })
        scratch.file (name);
    // A directory carrying the preset extension must not be taken for a preset file.
    scratch.folder.getChildFile ("Folder.bwpreset").createDirectory();

    EXPECT_EQ (namesOf (bw::userpresets::scan (scratch.folder)),
               juce::StringArray ({ "Alpha.bwpreset", "beta.bwpreset", "Gross.BWPRESET", "preset 2.bwpreset",
                                    "Preset 9.bwpreset", "Preset 10.bwpreset" }));
    EXPECT_TRUE (bw::userpresets::scan (scratch.folder.getChildFile ("missing")).isEmpty());
}

TEST (UserPresets, HandWrittenFileWithOnlyAmountLoadsAndResetsTheRest)
{
    ScratchFolder scratch;
    // The root is written in lower case here, while save writes PARAMETERS, so load has to accept
    // both spellings. The file also lacks the bwPreset attribute that save adds.
    const auto file =
        scratch.file ("Hand.bwpreset",
                      "<?xml version=\"1.0\"?>\n<parameters>\n  <PARAM id=\"amount\" value=\"64\"/>\n</parameters>\n");
    BandwardenAudioProcessor processor;
    // Without this step the parameters missing from the file could already hold their defaults,
    // and a load that forgot to reset them would pass.
    setNonDefaults (processor);

    ASSERT_TRUE (bw::userpresets::load (processor.apvts, file));
    // The expected values come from an untouched processor rather than a table, so the test
    // follows any change of the defaults. Only amount, which the file sets to 64, differs.
    BandwardenAudioProcessor fresh;
    auto expected = realValues (fresh);
    expected["amount"] = 64.0f;
    const auto actual = realValues (processor);
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (actual.at (id), value) << id;
}

TEST (UserPresets, AmountEntryMayHaveAnyElementName)
{
    BandwardenAudioProcessor processor;
    EXPECT_TRUE (bw::userpresets::loadFromText (processor.apvts,
                                                "<PARAMETERS><Setting id=\"amount\" value=\"12\"/></PARAMETERS>"));
    EXPECT_FLOAT_EQ (real (processor, "amount"), 12.0f);
}

TEST (UserPresets, FileWrittenInWindows1252StillLoads)
{
    ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("Latin1.bwpreset");
    // The byte e4 is a letter in Windows-1252 but invalid as UTF-8 here, because the s after it is
    // no continuation byte. The s is also no hex digit, so it ends the escape in the literal.
    const char bytes[] = "<PARAMETERS name=\"Bl\xe4ser\"><PARAM id=\"amount\" value=\"10\"/></PARAMETERS>";
    // Writes the bytes as they are; the minus one leaves out the literal's terminating zero.
    file.replaceWithData (bytes, sizeof (bytes) - 1);
    BandwardenAudioProcessor processor;
    EXPECT_TRUE (bw::userpresets::load (processor.apvts, file));
    EXPECT_FLOAT_EQ (real (processor, "amount"), 10.0f);
}

TEST (UserPresets, UnusableFilesAreRefusedAndChangeNothing)
{
    ScratchFolder scratch;
    // The text in what goes to SCOPED_TRACE, so a failure in the shared loop names its case.
    struct Case
    {
        const char* what;
        juce::File file;
    };
    // Each row is unusable for its own reason. In the size row the padding alone has
    // kMaxUntrustedXmlBytes characters, so with the markup around it the file exceeds the limit
    // although its XML is well formed.
    const Case cases[] = {
        { "another root", scratch.file ("a.bwpreset", "<bwPreset><PARAM id=\"amount\" value=\"10\"/></bwPreset>") },
        { "no amount entry",
          scratch.file ("b.bwpreset", "<PARAMETERS bwPreset=\"1\"><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>") },
        { "amount only as an attribute", scratch.file ("c.bwpreset", "<PARAMETERS amount=\"10\"/>") },
        { "not XML", scratch.file ("d.bwpreset", "amount=10") },
        { "broken XML", scratch.file ("e.bwpreset", "<PARAMETERS><PARAM id=\"amount\" value=\"10\"/>") },
        { "empty file", scratch.file ("f.bwpreset", "") },
        { "document type declaration",
          scratch.file ("h.bwpreset", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE PARAMETERS [<!ENTITY v \"10\">]>\r\n"
                                      "<PARAMETERS><PARAM id=\"amount\" value=\"&v;\"/></PARAMETERS>") },
        { "beyond the size limit",
          scratch.file ("i.bwpreset", "<PARAMETERS pad=\"" +
                                          juce::String::repeatedString ("x", (int) bw::kMaxUntrustedXmlBytes) +
                                          "\"><PARAM id=\"amount\" value=\"10\"/></PARAMETERS>") },

        { "missing file", scratch.folder.getChildFile ("missing.bwpreset") },
        { "a folder",
          [&]
          {
              auto f = scratch.folder.getChildFile ("g.bwpreset");
              f.createDirectory();
              return f;
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BandwardenAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = observe (processor);
        HostListener host;
        processor.addListener (&host);
        EXPECT_FALSE (bw::userpresets::load (processor.apvts, c.file));
        // The listener must be detached before the end of the loop body: host is declared after
        // processor and is therefore destroyed first.
        processor.removeListener (&host);
        EXPECT_EQ (observe (processor), before);
        // Comparing states would miss a value that was changed and then put back; the notification
        // count catches that.
        EXPECT_EQ (host.totalValueChanges, 0);
    }
}

TEST (UserPresets, SaveWritesTheParameterSnapshotWithNameAndCrlfLines)
{
    ScratchFolder scratch;
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    const auto file = scratch.folder.getChildFile ("Kick eigen.bwpreset");
    ASSERT_TRUE (bw::userpresets::save (processor.apvts, file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CRLF pair is removed, a line feed can remain only where a line ended without a
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CRLF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "bwPreset");
    EXPECT_EQ (xml->getAttributeValue (0), "1");
    EXPECT_EQ (xml->getAttributeName (1), "name");
    EXPECT_EQ (xml->getAttributeValue (1), "Kick eigen");
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        ids.add (child->getStringAttribute ("id"));
    }
    // Thirteen entries together with the membership check below leave no room for extra or
    // repeated ids, as long as the table has thirteen distinct ones.
    EXPECT_EQ (ids.size(), 13);
    for (const auto& def : bw::kParameterDefs)
        EXPECT_TRUE (ids.contains (def.id)) << def.id;

    // Loading it elsewhere gives the same thirteen values.
    BandwardenAudioProcessor other;
    ASSERT_TRUE (bw::userpresets::load (other.apvts, file));
    EXPECT_EQ (realValues (other), realValues (processor));
}

TEST (UserPresets, SavingOverAnExistingPresetReplacesIt)
{
    ScratchFolder scratch;
    // The old text is 6000 characters long, so a save that wrote over its beginning without
    // truncating could leave part of it behind.
    const auto file = scratch.file ("Mine.bwpreset", juce::String::repeatedString ("old content ", 500));
    BandwardenAudioProcessor processor;
    setParam (processor, "amount", 21);
    ASSERT_TRUE (bw::userpresets::save (processor.apvts, file));

    EXPECT_FALSE (file.loadFileAsString().contains ("old content"));
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "amount")->getDoubleAttribute ("value"), 21.0);
    EXPECT_EQ (namesOf (bw::userpresets::scan (scratch.folder)), juce::StringArray ("Mine.bwpreset"));
    EXPECT_EQ (
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1)
        << "no temporary file is left behind";
    // This count includes hidden entries, unlike the one above, so a leftover temporary file is
    // found even if its name starts with a dot.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (UserPresets, SaveCreatesAMissingFolder)
{
    ScratchFolder scratch;
    BandwardenAudioProcessor processor;
    const auto file = scratch.folder.getChildFile ("new/sub/P.bwpreset");
    EXPECT_TRUE (bw::userpresets::save (processor.apvts, file));
    EXPECT_TRUE (file.existsAsFile());
}

TEST (UserPresets, ChosenSaveNameGetsThePresetExtension)
{
    ScratchFolder scratch;
    // Whatever follows the last dot counts as the extension and is replaced, so a.b.c becomes
    // a.b.bwpreset. An extension that already matches keeps its spelling, as x.BWPRESET shows.
    const std::pair<const char*, const char*> cases[] = {
        { "My.Preset", "My.bwpreset" }, { "Name", "Name.bwpreset" },
        { "x.BWPRESET", "x.BWPRESET" }, { "Kick eigen.bwpreset", "Kick eigen.bwpreset" },
        { "a.b.c", "a.b.bwpreset" },
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ (bw::userpresets::withPresetExtension (scratch.folder.getChildFile (chosen)),
                   scratch.folder.getChildFile (expected))
            << chosen;
}
