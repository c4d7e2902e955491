// The right half of the header: A/B snapshots, the copy button and the preset menu with saving
// and loading of user presets.
#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"

#include "common/Utf8.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"

using namespace bw::ui;

// Also called from the refresh tick when the processor's slot differs from shownAb, so a slot
// change made outside the window reaches the buttons. Recording the slot here is what stops the
// tick from calling again.
void BandwardenAudioProcessorEditor::refreshAbButtons()
{
    const int a = processorRef.getAbSlot();
    shownAb = a;
    abButtonA.setToggleState (a == 0, juce::dontSendNotification);
    abButtonB.setToggleState (a == 1, juce::dontSendNotification);
    // The arrow points from the active slot to the other one: "A→B" while slot 0 is active.
    abCopyButton.setButtonText (utf8 (a == 0 ? "A→B" : "B→A"));
}

void BandwardenAudioProcessorEditor::selectAb (int target)
{
    // Clicking the slot that is already active leaves the preset box alone.
    if (processorRef.selectAbSlot (target))
    {
        // The slot's values need not match the preset picked before. With the name kept, the next
        // rebuildPresetList would select that preset again.
        currentUserPresetName = {};
        showPresetId (presetid::custom);
    }
    refreshAbButtons();
}

void BandwardenAudioProcessorEditor::copyToOtherSlot()
{
    processorRef.copyToOtherAbSlot();
}

//==============================================================================
void BandwardenAudioProcessorEditor::showPresetId (int itemId)
{
    // Sent without notification, so showing an entry does not count as choosing it. lastPresetId
    // moves along because the menu commands and a failed load return the box to it.
    presetBox.setSelectedId (itemId, juce::dontSendNotification);
    lastPresetId = itemId;
}

void BandwardenAudioProcessorEditor::rebuildPresetList()
{
    // Read before clear(), which drops the selection.
    const int previous = presetBox.getSelectedId();

    presetBox.clear (juce::dontSendNotification);
    presetBox.addItem (utf8 ("— Custom —"), presetid::custom);
    presetBox.addSectionHeading ("Factory");
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        presetBox.addItem (utf8 (bw::kFactoryPresets[i].name), presetid::firstFactory + i);
    presetBox.addSectionHeading (utf8 ("— User —"));

    // User ids are indices into this array, so the array and the menu entries must be renewed
    // together.
    userPresetFiles = bw::userpresets::scan (bw::userpresets::directory());
    int listed = 0;
    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        // A file named only ".bwpreset" has no name to show; the ids of the others stay put. A
        // byte of the name that is no UTF-8 shows as U+FFFD; the file is still the one loaded.
        const auto name = userPresetFiles.getReference (i).getFileNameWithoutExtension();
        if (name.isNotEmpty())
        {
            // The id uses i, not listed: if the second of three files has no name, the others get
            // 1000 and 1002 and still index the right file.
            presetBox.addItem (bw::utf8::repaired (name), presetid::firstUser + i);
            ++listed;
        }
    }
    if (listed == 0)
    {
        presetBox.addItem ("(noch keine eigenen Presets)", presetid::noUserPresets);
        presetBox.setItemEnabled (presetid::noUserPresets, false);
    }

    presetBox.addSeparator();
    presetBox.addItem (utf8 ("Speichern…"), presetid::save);
    presetBox.addItem (utf8 (onThisSystem (kRevealFolderText)), presetid::revealFolder);

    // Factory ids are fixed and can be restored as they were. A user preset's index may shift when
    // files come or go, so it is found again by name; with no match the box shows Custom.
    int shown = presetid::custom;
    if (currentUserPresetName.isNotEmpty())
    {
        // Compares the raw file name, not the repaired text in the menu. If several files share
        // the name, the last one wins.
        for (int j = 0; j < userPresetFiles.size(); ++j)
            if (userPresetFiles.getReference (j).getFileNameWithoutExtension() == currentUserPresetName)
                shown = presetid::firstUser + j;
    }
    else if (previous >= presetid::firstFactory && previous <= presetid::lastFactory)
    {
        shown = previous;
    }
    showPresetId (shown);
}

// User ids are open-ended upwards from 1000, so the fixed ids all lie below: with three files,
// 1000 to 1002 are accepted.
void BandwardenAudioProcessorEditor::presetChosen (int id)
{
    if (id >= presetid::firstFactory && id <= presetid::lastFactory)
    {
        bw::applyPreset (processorRef.apvts, id - presetid::firstFactory);
        currentUserPresetName = {};
        lastPresetId = id;
    }
    else if (id >= presetid::firstUser && id < presetid::firstUser + userPresetFiles.size())
    {
        const auto file = userPresetFiles[id - presetid::firstUser];
        if (bw::userpresets::load (processorRef.apvts, file))
        {
            currentUserPresetName = file.getFileNameWithoutExtension();
            lastPresetId = id;
        }
        else
        {
            // A failed load leaves the name and lastPresetId alone; only the box has to go back to
            // the entry shown before.
            presetBox.setSelectedId (lastPresetId, juce::dontSendNotification);
        }
    }
    else if (id == presetid::custom)
    {
        // Choosing Custom loads nothing and leaves the parameters as they are.
        currentUserPresetName = {};
        lastPresetId = presetid::custom;
    }
    else if (id == presetid::save)
    {
        // Must come before the command: saveDialogInitialFile reads the box's selected id, and 900
        // would hide which factory preset the proposed name is built from.
        presetBox.setSelectedId (lastPresetId, juce::dontSendNotification);
        if (saveCommand)
            saveCommand();
    }
    else if (id == presetid::revealFolder)
    {
        presetBox.setSelectedId (lastPresetId, juce::dontSendNotification);
        if (revealCommand)
            revealCommand (bw::userpresets::directory());
    }
}

//==============================================================================
juce::File BandwardenAudioProcessorEditor::saveDialogInitialFile() const
{
    return proposedPresetFile (currentUserPresetName, presetBox.getSelectedId());
}

void BandwardenAudioProcessorEditor::saveUserPresetAsync()
{
    // Replacing the chooser closes a dialog that is still open.
    fileChooser = std::make_unique<juce::FileChooser> (utf8 ("Bandwarden-Preset speichern"), saveDialogInitialFile(),
                                                       bw::userpresets::kPattern, true);

    const auto dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting;
    // The dialog runs asynchronously and the window may be gone when it ends; the pointer is then
    // null and the result is dropped.
    juce::Component::SafePointer<BandwardenAudioProcessorEditor> editor (this);
    fileChooser->launchAsync (dialogFlags,
                              [editor] (const juce::FileChooser& chooser)
                              {
                                  if (editor != nullptr)
                                      editor->finishSave (chooser.getResult());
                              });
}

bool BandwardenAudioProcessorEditor::finishSave (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return false;

    const auto file = bw::userpresets::withPresetExtension (chosen);
    if (! bw::userpresets::save (processorRef.apvts, file))
        return false;

    // Set before the rebuild, which selects the new entry by this name. It is taken after the
    // extension is forced, so it equals the listed file's name.
    currentUserPresetName = file.getFileNameWithoutExtension();
    rebuildPresetList();
    return true;
}
