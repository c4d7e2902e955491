#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset menu of the editor's header. The menu is rebuilt right before it opens, so user
// presets saved by another instance or copied into the folder by hand show up without a restart.
class PresetBox : public juce::ComboBox
{
public:
    PresetBox() = default;

    void showPopup() override;

    std::function<void()> onBeforePopup;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
