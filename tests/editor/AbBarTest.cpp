/*
 * Drives the A/B snapshot bar through the editor and checks the outcome in the processor, which
 * holds the active slot and both snapshots. Some tests click the real buttons and let the message
 * loop deliver the click; others call selectAb directly, where only the slot logic matters.
 * Buttons, copy caption and preset box are then compared with the processor's state, since they
 * have to agree after a switch, a restored state or a reopened editor.
 */
#include "tests/editor/EditorTestSupport.h"
#include "tools/host/MessageLoop.h"

#include <gtest/gtest.h>

using bw::test::EditorTest;
using bw::test::setParam;
using bw::ui::utf8;

namespace
{
int activeSlot (BandwardenAudioProcessor& p)
{
    return p.getAbSlot();
}

bool slotFilled (BandwardenAudioProcessor& p, int slot)
{
    return p.isAbSlotFilled (slot);
}

// Looks a parameter up by its id in the stored tree, not in the live parameters. A missing entry
// reads as 0, so tests compare against non-zero values to tell a stored value from an absent one.
float storedValue (BandwardenAudioProcessor& p, int slot, const char* id)
{
    return (float) p.getAbSnapshot (slot).getChildWithProperty ("id", id).getProperty ("value");
}

// A click as the user makes it: through the button, delivered by the message loop.
void click (juce::Button& button)
{
    // triggerClick only posts the click, so the button's handler has not run when it returns.
    // Without running the loop, the checks after it would still see the old state.
    button.triggerClick();
    bw::host::runMessageLoopFor (20);
}
} // namespace

TEST_F (EditorTest, FirstSwitchToBKeepsTheSoundAndFillsBothSlots)
{
    auto& e = open();
    setParam (*processor, "amount", 140.0f);
    setParam (*processor, "maxCut", 9.0f);

    click (e.abButtonB);

    EXPECT_EQ (activeSlot (*processor), 1);
    EXPECT_TRUE (slotFilled (*processor, 0));
    EXPECT_TRUE (slotFilled (*processor, 1));
    EXPECT_EQ (value ("amount"), 140.0f);
    EXPECT_FLOAT_EQ (value ("maxCut"), 9.0f);
    // Both slots hold 140: A was stored on leaving, and the empty B was filled from the same sound
    // instead of being loaded as it was.
    EXPECT_FLOAT_EQ (storedValue (*processor, 0, "amount"), 140.0f);
    EXPECT_FLOAT_EQ (storedValue (*processor, 1, "amount"), 140.0f);

    EXPECT_FALSE (e.abButtonA.getToggleState());
    EXPECT_TRUE (e.abButtonB.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), utf8 ("B→A"));
}

// Ends up with A at amount 120 and release 150, B at 60 and 400. Release is not touched before the
// first switch, so 150 is the value the editor opened with.
TEST_F (EditorTest, SwitchingBetweenSlotsRestoresWhatEachOneHeld)
{
    auto& e = open();
    setParam (*processor, "amount", 120.0f);
    e.editor.selectAb (1);
    setParam (*processor, "amount", 60.0f);
    setParam (*processor, "release", 400.0f);

    e.editor.selectAb (0);
    EXPECT_EQ (value ("amount"), 120.0f);
    EXPECT_NEAR (value ("release"), 150.0f, 0.01f);
    EXPECT_TRUE (e.abButtonA.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), utf8 ("A→B"));

    e.editor.selectAb (1);
    EXPECT_EQ (value ("amount"), 60.0f);
    EXPECT_NEAR (value ("release"), 400.0f, 0.01f);

    // Edits made on A while B was stored are kept for A too.
    e.editor.selectAb (0);
    // Leaving A has to store it again although its slot is already filled; otherwise the way back
    // would bring 120 instead of 30.
    setParam (*processor, "amount", 30.0f);
    e.editor.selectAb (1);
    e.editor.selectAb (0);
    EXPECT_EQ (value ("amount"), 30.0f);
}

TEST_F (EditorTest, ARealSwitchShowsCustomEvenAfterAPreset)
{
    auto& e = open();
    pick (2); // Kick
    ASSERT_EQ (e.presetBox.getText(), "Kick");

    click (e.abButtonB);
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_EQ (e.presetBox.getText(), utf8 ("— Custom —"));
    EXPECT_EQ (e.editor.shownPresetId(), 1);
    EXPECT_TRUE (e.editor.currentUserPreset().isEmpty());
}

TEST_F (EditorTest, ClickingTheActiveSlotChangesNothing)
{
    auto& e = open();
    pick (5); // Bass
    setParam (*processor, "amount", 77.0f);

    click (e.abButtonA);

    // Both slots stay empty, so the click on the active slot must be recognised before anything is
    // stored. The preset name also survives the edit to 77.
    EXPECT_EQ (activeSlot (*processor), 0);
    EXPECT_FALSE (slotFilled (*processor, 0));
    EXPECT_FALSE (slotFilled (*processor, 1));
    EXPECT_EQ (value ("amount"), 77.0f);
    EXPECT_EQ (e.presetBox.getText(), "Bass");
    EXPECT_EQ (e.editor.shownPresetId(), 5);
    EXPECT_TRUE (e.abButtonA.getToggleState());
    EXPECT_FALSE (e.abButtonB.getToggleState());
}

TEST_F (EditorTest, CopyFillsTheOtherSlotWithoutSwitching)
{
    auto& e = open();
    pick (3); // Drums (Bus)
    setParam (*processor, "amount", 150.0f);

    click (e.abCopyButton);
    EXPECT_EQ (activeSlot (*processor), 0);
    EXPECT_TRUE (slotFilled (*processor, 1));
    // Copying writes the current values to the other slot only; the active slot is not stored
    // along the way.
    EXPECT_FALSE (slotFilled (*processor, 0));
    EXPECT_FLOAT_EQ (storedValue (*processor, 1, "amount"), 150.0f);
    EXPECT_EQ (e.presetBox.getText(), "Drums (Bus)");
    EXPECT_EQ (value ("amount"), 150.0f);

    // Going over to the copy changes nothing audible.
    e.editor.selectAb (1);
    EXPECT_EQ (value ("amount"), 150.0f);

    // From B the copy goes to A.
    setParam (*processor, "amount", 20.0f);
    // A was stored with 150 when B was selected, so reading 20 afterwards proves that a copy
    // overwrites a filled slot.
    click (e.abCopyButton);
    EXPECT_FLOAT_EQ (storedValue (*processor, 0, "amount"), 20.0f);
    EXPECT_EQ (activeSlot (*processor), 1);
}

TEST_F (EditorTest, ARestoredStateSelectingBReachesTheButtonsWithinOneTick)
{
    auto& e = open();
    ASSERT_TRUE (e.abButtonA.getToggleState());

    BandwardenAudioProcessor saved;
    saved.setAbSnapshot (0, saved.createParamSnapshot());
    saved.setAbSnapshot (1, saved.createParamSnapshot());
    // Both slots are filled before B is selected. If the selection were refused, the saved state
    // would still name A and the rest would prove nothing, hence the assert.
    ASSERT_TRUE (saved.selectAbSlot (1));
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    // The state arrives through the processor, past the editor's own switching code, so the
    // buttons catch up on the timer tick.
    tick();
    EXPECT_EQ (processor->getAbSlot(), 1);
    EXPECT_FALSE (e.abButtonA.getToggleState());
    EXPECT_TRUE (e.abButtonB.getToggleState());
    EXPECT_EQ (e.abCopyButton.getButtonText(), utf8 ("B→A"));
}

TEST_F (EditorTest, ANewEditorShowsTheSlotTheProcessorHolds)
{
    // The slot choice has to live in the processor, because the editor that made it is destroyed
    // before the next one opens.
    open().editor.selectAb (1);
    close();

    auto& again = open();
    EXPECT_TRUE (again.abButtonB.getToggleState());
    EXPECT_EQ (again.abCopyButton.getButtonText(), utf8 ("B→A"));
    EXPECT_EQ (again.presetBox.getText(), utf8 ("— Custom —"));
}
