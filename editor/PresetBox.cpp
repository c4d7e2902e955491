/*
 * Runs the optional hook before the base class opens the menu, so the popup shows the items the
 * hook has just set.
 */
#include "editor/PresetBox.h"

void PresetBox::showPopup()
{
    if (onBeforePopup)
        onBeforePopup();
    juce::ComboBox::showPopup();
}
