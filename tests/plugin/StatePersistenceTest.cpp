/*
 * Checks that a processor's state survives being saved into a host block and restored, and that
 * damaged or unusual blocks are either refused whole or read with fixed fallbacks. Blocks come
 * from savedState on a real processor, or from text built by stateXml and withUi that wrapperBlock
 * puts into the binary layout. A test then passes the block to restore and compares pictures taken
 * by observe, or single values read by real. Snapshot tests skip the block and call
 * applyParamSnapshot or the slot methods directly. Where host notifications are counted, the
 * HostListener is attached only after the setup, so that just the tested call is counted.
 */
#include "tests/plugin/StateTestSupport.h"

#include <functional>
#include <thread>

using namespace bw::test;

namespace
{
// Ends in a space, not a line break: the layout test expects saved text to start with exactly this
// string and to hold no CR or LF.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// Takes the processor's current values and changes only the amount, so the other values depend on
// when this is called.
juce::ValueTree snapshotWithAmount (BandwardenAudioProcessor& processor, float amount)
{
    auto snapshot = processor.createParamSnapshot();
    // The child returned here is a handle to the node inside the snapshot, so setting a property
    // on this temporary does change the snapshot. The null argument means no undo manager.
    snapshot.getChildWithProperty ("id", "amount").setProperty ("value", amount, nullptr);
    return snapshot;
}

// A state block text: root element name, then whatever goes after the two PARAM children.
juce::String stateXml (const char* root, const char* afterParams)
{
    // Only amount and mode are written; the other eleven parameters are left out so that a restore
    // has to fill in their defaults. The explicit juce::String makes the + signs join text, since
    // two plain C strings cannot be added. The caller's text goes in unescaped and must be valid
    // markup for an accepted case.
    return juce::String (kDeclaration) + "<" + root + "><PARAM id=\"amount\" value=\"42.0\"/>" +
           "<PARAM id=\"mode\" value=\"1.0\"/>" + afterParams + "</" + root + ">";
}

// The amounts 77 and 88 differ from each other, from the block's live amount of 42 and from the
// earlier snapshots' 10 and 20, so a swapped or stale slot shows up in the comparison.
const char* const kSlots = "<SLOT_A><PARAMETERS><PARAM id=\"amount\" value=\"77.0\"/></PARAMETERS></SLOT_A>"
                           "<SLOT_B><PARAMETERS><PARAM id=\"amount\" value=\"88.0\"/></PARAMETERS></SLOT_B>";

// The attributes are pasted in as written, which lets a case pass odd numbers or none; an empty
// string gives "<BW_UI >", still well-formed.
juce::String withUi (const char* attributes, bool withSlots)
{
    return juce::String ("<BW_UI ") + attributes + ">" + (withSlots ? kSlots : "") + "</BW_UI>";
}

juce::MemoryBlock blockWithUi (const char* root, const char* attributes, bool withSlots = true)
{
    // The pointer from toRawUTF8 belongs to a temporary string that lives until the end of this
    // statement; stateXml has copied the characters by then. Storing the pointer in a variable
    // first would leave it dangling.
    return wrapperBlock (stateXml (root, withUi (attributes, withSlots).toRawUTF8()));
}

// The instance a restore case starts from: nothing in it equals what the blocks carry.
void prepareEarlierState (BandwardenAudioProcessor& processor)
{
    // Runs before the snapshots are made, because they are built from the processor's current
    // values.
    setNonDefaults (processor);
    // 800 by 500 lies inside the limits of 640 to 1280 and 380 to 760, so it is kept as given, and
    // the case without BW_UI can expect the same size after the restore.
    processor.setEditorSize (800, 500);
    processor.selectAbSlot (1);
    processor.setAbSnapshot (0, snapshotWithAmount (processor, 10));
    processor.setAbSnapshot (1, snapshotWithAmount (processor, 20));
}

// The expected content of one snapshot slot after an accepted block; expectSlot turns each value
// into a check.
enum class Slot
{
    kept,     // as before the restore
    empty,    // no snapshot
    fromBlock // the block's snapshot (amount 77 for A, 88 for B)
};

// One row of the restore table. Rows with accepted set to false leave the remaining fields at
// their defaults, because the test moves on before reading them.
struct RestoreCase
{
    const char* what;
    // A function rather than a finished block, so the bytes are built when the case runs and not
    // during static initialisation.
    std::function<juce::MemoryBlock()> block;
    bool accepted;
    int width = 0, height = 0, abSlot = 0;
    Slot a = Slot::kept, b = Slot::kept;
};

// Refused blocks come first, accepted ones after. Sizes are expected to be clamped, so 5000 by 100
// becomes 1280 by 380, and slot numbers too, so 7 becomes 1 and -1 becomes 0. In the row with
// absurdly long numbers, ab is 4294967296, which is 2 to the power 32: cut down to 32 bits it
// would turn into 0, but the row expects 1.
const RestoreCase kRestoreCases[] = {
    { "short block of 8 bytes",
      []
      {
          auto b = wrapperBlock (stateXml ("PARAMETERS", ""));
          // Keeps just the magic and the length field, so the length announces text that is not
          // there.
          b.setSize (8);
          return b;
      },
      false },
    { "wrong magic",
      []
      {
          auto b = wrapperBlock (stateXml ("PARAMETERS", ""));
          // Flips the lowest bit of the first magic byte, 0x56, which becomes 0x57; everything
          // else stays valid, so only the magic can cause the refusal.
          static_cast<char*> (b.getData())[0] ^= 1;
          return b;
      },
      false },
    { "zero length field", [] { return wrapperBlock (stateXml ("PARAMETERS", ""), 0); }, false },
    { "empty text", [] { return wrapperBlock ("", 5); }, false },
    { "text that is not XML", [] { return wrapperBlock ("Bandwarden state, not XML"); }, false },
    { "foreign root BW_UI",
      [] { return wrapperBlock (juce::String (kDeclaration) + withUi ("w=\"900\" h=\"600\" ab=\"0\"", true)); },
      false },
    { "foreign root of another plug-in", [] { return wrapperBlock (stateXml ("PLUGINSTATE", "")); }, false },
    { "NUL inside the text",
      []
      {
          auto b = wrapperBlock (stateXml ("PARAMETERS", ""));
          // Skips the 8 header bytes, then 60 bytes of text: 39 for the declaration, 12 for the
          // root tag and 9 for "<PARAM id". The zero therefore replaces the first equals sign, and
          // text read up to it ends inside an open tag.
          static_cast<char*> (b.getData())[8 + 60] = 0;
          return b;
      },
      false },
    { "length field shorter than the text",
      []
      {
          const auto text = stateXml ("PARAMETERS", "");
          // The text has 127 bytes, so the field says 63, and the announced part stops after the
          // first letter of "amount" with the root still open.
          return wrapperBlock (text, (juce::int64) text.getNumBytesAsUTF8() / 2);
      },
      false },
    { "text that is not UTF-8",
      []
      {
          auto text = stateXml ("PARAMETERS", "");
          juce::MemoryBlock b = wrapperBlock (text);
          // The last byte is the closing zero and the one before it '>', so this index is the
          // final S of the closing root tag. 0xf0 announces three continuation bytes, and neither
          // '>' nor zero is one.
          static_cast<unsigned char*> (b.getData())[b.getSize() - 3] = 0xf0; // a lead byte before the last '>'
          return b;
      },
      false },

    { "lower-case root", [] { return blockWithUi ("parameters", "w=\"1000\" h=\"700\" ab=\"0\""); }, true, 1000, 700, 0,
      Slot::fromBlock, Slot::fromBlock },
    { "size beyond the limits", [] { return blockWithUi ("PARAMETERS", "w=\"5000\" h=\"100\" ab=\"1\""); }, true, 1280,
      380, 1, Slot::fromBlock, Slot::fromBlock },
    { "size below and above the limits", [] { return blockWithUi ("PARAMETERS", "w=\"10\" h=\"9999\" ab=\"1\""); },
      true, 640, 760, 1, Slot::fromBlock, Slot::fromBlock },
    { "no BW_UI element", [] { return wrapperBlock (stateXml ("PARAMETERS", "")); }, true, 800, 500, 1, Slot::kept,
      Slot::kept },
    { "BW_UI without attributes or slots", [] { return blockWithUi ("PARAMETERS", "", false); }, true, 720, 420, 0,
      Slot::empty, Slot::empty },
    { "BW_UI with only slot B",
      []
      {
          // Slot A was filled before the restore, yet it is expected to be empty: a BW_UI element
          // replaces both slots, and a missing SLOT_A clears the old snapshot. Only a block
          // without any BW_UI leaves the slots as they were.
          return wrapperBlock (stateXml ("PARAMETERS", "<BW_UI w=\"700\" h=\"400\" ab=\"1\"><SLOT_B><PARAMETERS><PARAM "
                                                       "id=\"amount\" value=\"88.0\"/></PARAMETERS></SLOT_B></BW_UI>"));
      },
      true, 700, 400, 1, Slot::empty, Slot::fromBlock },
    { "ab 7", [] { return blockWithUi ("PARAMETERS", "w=\"720\" h=\"420\" ab=\"7\""); }, true, 720, 420, 1,
      Slot::fromBlock, Slot::fromBlock },
    { "ab -1", [] { return blockWithUi ("PARAMETERS", "w=\"720\" h=\"420\" ab=\"-1\""); }, true, 720, 420, 0,
      Slot::fromBlock, Slot::fromBlock },
    { "ab not a number", [] { return blockWithUi ("PARAMETERS", "w=\"720\" h=\"420\" ab=\"B\""); }, true, 720, 420, 0,
      Slot::fromBlock, Slot::fromBlock },
    { "absurdly long numbers",
      [] { return blockWithUi ("PARAMETERS", "w=\"99999999999999999999\" h=\"-2147483648\" ab=\"4294967296\""); }, true,
      1280, 380, 1, Slot::fromBlock, Slot::fromBlock },
    { "length field larger than the block",
      []
      {
          const auto text = stateXml ("PARAMETERS", withUi ("w=\"900\" h=\"600\" ab=\"1\"", true).toRawUTF8());
          // Claims 1000 bytes more than the block holds. Unlike a length that is too short, this
          // is accepted, because the whole text is still present.
          return wrapperBlock (text, (juce::int64) text.getNumBytesAsUTF8() + 1000);
      },
      true, 900, 600, 1, Slot::fromBlock, Slot::fromBlock },
};

// Here before is the text of the old snapshot and matters only for kept; blockAmount matters only
// for fromBlock.
void expectSlot (const juce::String& before, const juce::ValueTree& after, Slot expected, float blockAmount)
{
    switch (expected)
    {
        case Slot::kept:
            EXPECT_EQ (describe (after), before);
            break;
        case Slot::empty:
            EXPECT_FALSE (after.isValid());
            break;
        case Slot::fromBlock:
            // ASSERT leaves this helper, not the calling test, so the amount is not read from an
            // invalid tree while the remaining checks still run.
            ASSERT_TRUE (after.isValid());
            EXPECT_FLOAT_EQ ((float) after.getChildWithProperty ("id", "amount").getProperty ("value"), blockAmount);
            break;
    }
}

// A round trip carries everything: parameters, size, slot and both snapshots.
struct FilledInstance
{
    FilledInstance()
    {
        setNonDefaults (processor);
        processor.selectAbSlot (1);
        processor.setAbSnapshot (0, snapshotWithAmount (processor, 55));
        // Changed between the two snapshots on purpose: A has amount 55 and the earlier maxCut,
        // while B is taken afterwards with amount 137 and maxCut 2.5. The slots thus differ in two
        // values.
        setParam (processor, "maxCut", 2.5f);
        processor.setAbSnapshot (1, processor.createParamSnapshot());
        // Lies within the size limits, so the restored size can be compared with these exact
        // numbers.
        processor.setEditorSize (1111, 555);
    }

    BandwardenAudioProcessor processor;
};
} // namespace

TEST (StatePersistence, RoundTripRestoresParametersSizeSlotAndBothSnapshots)
{
    FilledInstance original;
    const auto block = savedState (original.processor);

    BandwardenAudioProcessor restored;
    restore (restored, block);

    // The comparison with the original is backed by literal values below, since two instances that
    // had both lost their settings would also be equal.
    const auto expected = observe (original.processor);
    const auto actual = observe (restored);
    EXPECT_EQ (actual.parameters, expected.parameters);
    EXPECT_EQ (actual.width, 1111);
    EXPECT_EQ (actual.height, 555);
    EXPECT_EQ (actual.abSlot, 1);
    EXPECT_EQ (actual.snapshotA, expected.snapshotA);
    EXPECT_EQ (actual.snapshotB, expected.snapshotB);
    EXPECT_FLOAT_EQ (real (restored, "amount"), 137.0f);
    EXPECT_FLOAT_EQ (real (restored, "maxCut"), 2.5f);
}

TEST (StatePersistence, EmptySnapshotSlotsStayEmptyAndAreNotWritten)
{
    BandwardenAudioProcessor neither;
    const auto none = savedState (neither);
    EXPECT_FALSE (textOf (none).contains ("SLOT_A"));
    EXPECT_FALSE (textOf (none).contains ("SLOT_B"));

    BandwardenAudioProcessor onlyB;
    onlyB.setAbSnapshot (1, snapshotWithAmount (onlyB, 66));
    const auto block = savedState (onlyB);
    EXPECT_FALSE (textOf (block).contains ("SLOT_A"));
    EXPECT_TRUE (textOf (block).contains ("SLOT_B"));

    BandwardenAudioProcessor restored;
    // Fills slot A first, so finding it empty afterwards proves that the restore cleared it.
    restored.setAbSnapshot (0, restored.createParamSnapshot());
    restore (restored, block);
    EXPECT_FALSE (restored.isAbSlotFilled (0));
    ASSERT_TRUE (restored.isAbSlotFilled (1));
    EXPECT_FLOAT_EQ ((float) restored.getAbSnapshot (1).getChildWithProperty ("id", "amount").getProperty ("value"),
                     66.0f);
}

// The layout is four magic bytes, a four-byte length, the text and one zero byte, 9 bytes besides
// the text. A filled and a fresh instance are both checked, so parameters still at their defaults
// have to be written too.
TEST (StatePersistence, SavedBlockHasTheHostWrapperLayout)
{
    FilledInstance filled;
    BandwardenAudioProcessor fresh;
    for (auto* processor : { &filled.processor, &fresh })
    {
        const auto block = savedState (*processor);
        // Stops here if the block is too short; the size minus 9 below is unsigned and would wrap
        // to a huge number.
        ASSERT_GT (block.getSize(), 9u);
        const auto* bytes = static_cast<const unsigned char*> (block.getData());
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
        EXPECT_EQ (storedLength (block), block.getSize() - 9);
        EXPECT_EQ (bytes[block.getSize() - 1], 0);

        const auto text = textOf (block);
        EXPECT_TRUE (text.startsWith (kDeclaration)) << text;
        EXPECT_FALSE (text.containsAnyOf ("\r\n"));
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PARAMETERS");
        // Thirteen PARAM elements plus BW_UI. It has to be an ASSERT, because the code below uses
        // the children at 0 to 13 without checking for null.
        ASSERT_EQ (xml->getNumChildElements(), 14);
        // The parameter state keeps its own child order; readers look parameters up by id.
        juce::StringArray ids, expectedIds;
        for (int i = 0; i < 13; ++i)
        {
            const auto* param = xml->getChildElement (i);
            EXPECT_EQ (param->getTagName(), "PARAM");
            EXPECT_EQ (param->getAttributeName (0), "id");
            EXPECT_EQ (param->getAttributeName (1), "value");
            ids.add (param->getStringAttribute ("id"));
            expectedIds.add (bw::kParameterDefs[i].id);
        }
        // Sorting both lists makes the comparison independent of child order, while a missing,
        // doubled or renamed id still fails.
        ids.sort (false);
        expectedIds.sort (false);
        EXPECT_EQ (ids, expectedIds);
        const auto* ui = xml->getChildElement (13);
        EXPECT_EQ (ui->getTagName(), "BW_UI");
        EXPECT_EQ (ui->getAttributeName (0), "w");
        EXPECT_EQ (ui->getAttributeName (1), "h");
        EXPECT_EQ (ui->getAttributeName (2), "ab");
    }
}

TEST (StatePersistence, SaveRestoreSaveGivesIdenticalBytes)
{
    FilledInstance filled;
    BandwardenAudioProcessor fresh;
    for (auto* processor : { &filled.processor, &fresh })
    {
        const auto first = savedState (*processor);
        BandwardenAudioProcessor restored;
        restore (restored, first);
        // Comparing raw bytes also covers what observe may not show, such as the order of elements
        // and the way numbers are written.
        EXPECT_EQ (savedState (restored), first) << textOf (first);
    }
}

TEST (StatePersistence, RestoreHandlesMalformedAndUnusualBlocks)
{
    for (const auto& c : kRestoreCases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a new instance, so an earlier restore cannot influence the next one.
        BandwardenAudioProcessor processor;
        prepareEarlierState (processor);
        const auto before = observe (processor);
        HostListener host;
        processor.addListener (&host);

        const auto block = c.block();
        restore (processor, block);
        processor.removeListener (&host);
        const auto after = observe (processor);

        if (! c.accepted)
        {
            // Refusal is all or nothing: the observed state, including the flags for a loaded host
            // state and a decided preset, must equal the picture taken before.
            EXPECT_EQ (after, before);
            EXPECT_EQ (host.totalValueChanges, 0);
            continue;
        }

        EXPECT_TRUE (after.hostStateLoaded);
        EXPECT_TRUE (after.autoPresetDecided);
        // Saves again after the restore, which matters for the lower-case root: it is accepted on
        // reading but must not be carried into the next save.
        const auto resaved = juce::parseXML (textOf (savedState (processor)));
        ASSERT_NE (resaved, nullptr);
        EXPECT_EQ (resaved->getTagName(), "PARAMETERS") << "saved blocks keep the upper-case root";
        EXPECT_FLOAT_EQ (real (processor, "amount"), 42.0f);
        EXPECT_FLOAT_EQ (real (processor, "mode"), 1.0f);
        EXPECT_FLOAT_EQ (real (processor, "maxCut"), 6.0f) << "a parameter the block lacks takes its default";
        EXPECT_EQ (after.width, c.width);
        EXPECT_EQ (after.height, c.height);
        EXPECT_EQ (after.abSlot, c.abSlot);
        expectSlot (before.snapshotA, processor.getAbSnapshot (0), c.a, 77.0f);
        expectSlot (before.snapshotB, processor.getAbSnapshot (1), c.b, 88.0f);
    }
}

TEST (StatePersistence, RejectedBlockAfterAnAcceptedOneKeepsTheFlags)
{
    BandwardenAudioProcessor processor;
    // The processor's own block is a simple way to get both flags set before the bad one arrives.
    restore (processor, savedState (processor));
    restore (processor, wrapperBlock ("not xml"));
    const auto s = observe (processor);
    EXPECT_TRUE (s.hostStateLoaded);
    EXPECT_TRUE (s.autoPresetDecided);
}

TEST (StatePersistence, BlockFromBeforeQualityMirrorAndDeltaListenRestoresTheirDefaults)
{
    BandwardenAudioProcessor source;
    setNonDefaults (source);
    auto xml = juce::parseXML (textOf (savedState (source)));
    ASSERT_NE (xml, nullptr);
    // Makes the older form of the block by deleting three elements from a current one; the count
    // checked below confirms that all three were there.
    for (const char* id : { "quality", "mirror", "deltaListen" })
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);
    ASSERT_EQ (xml->getNumChildElements(), 11); // ten PARAM and BW_UI
    juce::MemoryBlock oldBlock;
    // Writes the edited XML with JUCE's own function, which gives the same magic, length, text and
    // closing zero as a saved block.
    juce::AudioProcessor::copyXmlToBinary (*xml, oldBlock);

    BandwardenAudioProcessor processor;
    // Moves the target away from its defaults, so the values checked below must have been reset by
    // the restore.
    setNonDefaults (processor);
    restore (processor, oldBlock);
    EXPECT_FLOAT_EQ (real (processor, "quality"), 1.0f);
    EXPECT_FLOAT_EQ (real (processor, "mirror"), 0.0f);
    EXPECT_FLOAT_EQ (real (processor, "deltaListen"), 0.0f);
    EXPECT_FLOAT_EQ (real (processor, "amount"), 137.0f);

    // Restored into an instance already at those defaults, the next save is still complete:
    // thirteen PARAM elements, each with a value, as user presets and snapshots need them.
    BandwardenAudioProcessor fresh;
    restore (fresh, oldBlock);
    const auto resaved = juce::parseXML (textOf (savedState (fresh)));
    ASSERT_NE (resaved, nullptr);
    int params = 0;
    for (auto* child : resaved->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        EXPECT_TRUE (child->hasAttribute ("value")) << child->getStringAttribute ("id");
    }
    EXPECT_EQ (params, 13);
    // The fallback of -1 makes a missing value attribute fail here instead of passing as a number.
    EXPECT_EQ (resaved->getChildByAttribute ("id", "quality")->getDoubleAttribute ("value", -1), 1.0);
}

// A bad number costs only its own parameter: the block is still accepted, and the valid priority
// of 7 next to the bad values is restored.
TEST (StatePersistence, ValuesThatAreNotFiniteNumbersRestoreAsDefaults)
{
    // Covers written-out nan and inf as well as overflow: 1e999 exceeds even a double, whose
    // largest value is about 1.8e308, while 1e300 fits a double but not a float, which ends near
    // 3.4e38.
    const auto text = juce::String (kDeclaration) +
                      "<PARAMETERS><PARAM id=\"amount\" value=\"nan\"/><PARAM id=\"maxCut\" value=\"inf\"/>"
                      "<PARAM id=\"attack\" value=\"-inf\"/><PARAM id=\"release\" value=\"1e99999999999999999999\"/>"
                      "<PARAM id=\"mirror\" value=\"1e999\"/>"
                      "<PARAM id=\"rangeLo\" value=\"1e300\"/><PARAM id=\"mix\" value=\"-nan\"/>"
                      "<PARAM id=\"priority\" value=\"7\"/></PARAMETERS>";
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    restore (processor, wrapperBlock (text));

    EXPECT_FLOAT_EQ (real (processor, "amount"), 100.0f);
    EXPECT_FLOAT_EQ (real (processor, "maxCut"), 6.0f);
    EXPECT_FLOAT_EQ (real (processor, "attack"), 10.0f);
    EXPECT_FLOAT_EQ (real (processor, "release"), 150.0f);
    EXPECT_FLOAT_EQ (real (processor, "rangeLo"), 40.0f); // finite as a double, not as a float
    EXPECT_FLOAT_EQ (real (processor, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (real (processor, "mirror"), 0.0f);
    EXPECT_FLOAT_EQ (real (processor, "priority"), 7.0f);
    for (const auto& [id, value] : realValues (processor))
        EXPECT_TRUE (std::isfinite (value)) << id;
    // The normalised values the host sees are checked as well as the real ones.
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (std::isfinite (p->getValue()));
}

TEST (StatePersistence, ApplyingASnapshotResetsMissingParametersAndNotifiesTheHostPerChange)
{
    BandwardenAudioProcessor processor;
    setParam (processor, "maxCut", 12.0f);
    setParam (processor, "attack", 40.0f);
    auto snapshot = processor.createParamSnapshot();
    snapshot.removeChild (snapshot.getChildWithProperty ("id", "maxCut"), nullptr);
    snapshot.getChildWithProperty ("id", "amount").setProperty ("value", 150.0f, nullptr);
    snapshot.getChildWithProperty ("id", "mirror").setProperty ("value", "inf", nullptr);
    // An id that no parameter has; the exact comparison of host changes below shows that it causes
    // no notification.
    snapshot.appendChild (
        juce::ValueTree ("PARAM").setProperty ("id", "notAParameter", nullptr).setProperty ("value", 3, nullptr),
        nullptr);
    // Set after the snapshot was taken, so the live value is 20 and falling back to 0 is a real
    // change that the host must hear about.
    setParam (processor, "mirror", 20.0f);

    HostListener host;
    processor.addListener (&host);
    processor.applyParamSnapshot (snapshot);
    processor.removeListener (&host);

    EXPECT_FLOAT_EQ (real (processor, "maxCut"), 6.0f);   // missing: default
    EXPECT_FLOAT_EQ (real (processor, "amount"), 150.0f); // stored value
    EXPECT_FLOAT_EQ (real (processor, "mirror"), 0.0f);   // not a finite number: default
    EXPECT_FLOAT_EQ (real (processor, "attack"), 40.0f);  // unchanged, already the stored value

    const int maxCutIndex = 4, amountIndex = 3, mirrorIndex = 11;
    // Compares the whole map, so an extra entry, for instance for the unchanged attack, fails just
    // like a missing one. Each changed parameter is reported once, inside its own gesture.
    EXPECT_EQ (host.valueChanges, (std::map<int, int>{ { amountIndex, 1 }, { maxCutIndex, 1 }, { mirrorIndex, 1 } }));
    EXPECT_EQ (host.gestureBegins, 3);
    EXPECT_EQ (host.gestureEnds, 3);
}

TEST (StatePersistence, ApplyingTheCurrentValuesSendsNothingToTheHost)
{
    BandwardenAudioProcessor processor;
    setNonDefaults (processor);
    HostListener host;
    processor.addListener (&host);
    processor.applyParamSnapshot (processor.createParamSnapshot());
    // An invalid tree is not treated as a snapshot that lacks every parameter. That would reset
    // the non-default values and show up as changes.
    processor.applyParamSnapshot (juce::ValueTree());
    processor.removeListener (&host);
    EXPECT_EQ (host.totalValueChanges, 0);
    EXPECT_EQ (host.gestureBegins, 0);
    EXPECT_EQ (host.gestureEnds, 0);
}

TEST (StatePersistence, SnapshotHoldsOnlyParamChildrenAndSlotsCopyIt)
{
    BandwardenAudioProcessor processor;
    // Puts a foreign child into the live state to show that createParamSnapshot leaves it out.
    processor.apvts.state.appendChild (juce::ValueTree ("SOMETHING_ELSE"), nullptr);
    const auto snapshot = processor.createParamSnapshot();
    EXPECT_EQ (snapshot.getType().toString(), "PARAMETERS");
    EXPECT_EQ (snapshot.getNumChildren(), 13);
    for (const auto& child : snapshot)
        EXPECT_EQ (child.getType().toString(), "PARAM");

    // A slot keeps its own copy: later edits of the caller's tree do not reach it.
    auto tree = processor.createParamSnapshot();
    processor.setAbSnapshot (0, tree);
    // Index 2 and, below, -1 name no slot and must be ignored. Slot 1 is still empty at the end,
    // so 2 was not clamped to it.
    processor.setAbSnapshot (2, tree);
    processor.setAbSnapshot (-1, tree);
    // ValueTree copies share their data, so a slot that stored just the handle would now read 1
    // instead of the default 100.
    tree.getChildWithProperty ("id", "amount").setProperty ("value", 1.0f, nullptr);
    EXPECT_FLOAT_EQ ((float) processor.getAbSnapshot (0).getChildWithProperty ("id", "amount").getProperty ("value"),
                     100.0f);
    EXPECT_FALSE (processor.isAbSlotFilled (1));
}

TEST (StatePersistence, HostThreadStateCallsRunBesideTheMessageThreadWithoutDeadlock)
{
    // The host may save and restore on its own thread while the editor swaps snapshots and the
    // housekeeping runs; none of the locks is ever held together, so this must finish.
    BandwardenAudioProcessor processor;
    // The clock value is static and could hold what another test left, so it is set before the
    // clock is installed. It stays at 0 for the whole run.
    ManualClock::nowMs = 0;
    processor.setMillisecondClock (&ManualClock::read);
    const auto block = savedState (processor);

    std::atomic<bool> stop{ false };
    std::thread host (
        [&]
        {
            // The fixed count decides how long the test lasts; the main thread keeps working until
            // this loop sets the flag. A deadlock would show as a test that never ends.
            for (int i = 0; i < 200; ++i)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (block.getData(), (int) block.getSize());
                processor.updateTrackProperties ({ "Kick " + juce::String (i), {} });
            }
            stop = true;
        });
    while (! stop)
    {
        processor.setAbSnapshot (0, processor.createParamSnapshot());
        processor.applyParamSnapshot (processor.createParamSnapshot());
        processor.runHousekeeping (ManualClock::nowMs);
        // Switches between slots 0 and 1 on each pass.
        processor.selectAbSlot (1 - processor.getAbSlot());
    }
    // Must come before the final check, so that nothing changes the processor meanwhile, and
    // before the thread object is destroyed, since destroying a joinable std::thread terminates
    // the program.
    host.join();
    EXPECT_TRUE (observe (processor).hostStateLoaded);
}
