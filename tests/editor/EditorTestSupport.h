#pragma once

#include "bus/SharedBus.h"
#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/UserPresets.h"
#include "tests/support/ProcessorDriver.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bw::test
{
// The millisecond counter of the processor under test, moved by hand. The editor reads the bus
// with the processor's clock, so heartbeats and ages are exact.
struct EditorClock
{
    static inline juce::uint32 nowMs = 0;
    static juce::uint32 read() noexcept { return nowMs; }
};

inline std::unique_ptr<BandwardenAudioProcessorEditor> openEditor (BandwardenAudioProcessor& processor)
{
    auto* editor = processor.createEditor();
    auto* ours = dynamic_cast<BandwardenAudioProcessorEditor*> (editor);
    if (ours == nullptr)
        delete editor;
    return std::unique_ptr<BandwardenAudioProcessorEditor> (ours);
}

// Another instance on this process's bus: a claimed slot that publishes when told to.
class BusPeer
{
public:
    explicit BusPeer (const char* peerName, uint32_t flags = busflags::modeValid, float priority = 5.0f,
                      float bandDb = -20.0f) :
        name (peerName),
        peerFlags (flags), peerPriority (priority)
    {
        for (auto& b : bands)
            b = bandDb;
        slot = SharedBus::get().claimSlot (EditorClock::nowMs);
        publish (EditorClock::nowMs);
    }

    ~BusPeer()
    {
        if (slot >= 0)
            SharedBus::get().releaseSlot (slot);
    }

    void publish (juce::uint32 heartbeatMs)
    {
        if (slot >= 0)
            SharedBus::get().publish (slot, name.c_str(), peerPriority, bands, peerFlags, 1.0f, heartbeatMs);
    }

    int slot = -1;
    std::string name;
    uint32_t peerFlags;
    float peerPriority;
    float bands[kNumBands];

    BusPeer (const BusPeer&) = delete;
    BusPeer& operator= (const BusPeer&) = delete;
};

// One entry of a combo box menu as a user sees it.
struct MenuEntry
{
    int id;
    juce::String text;
    bool heading, separator, enabled;
};

inline std::vector<MenuEntry> menuEntries (juce::ComboBox& box)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isSectionHeader, item.isSeparator, item.isEnabled });
    }
    return entries;
}

inline juce::File presetFolder()
{
    return userpresets::directory();
}

inline juce::File writePresetFile (const juce::String& fileName, const juce::String& content)
{
    auto file = presetFolder().getChildFile (fileName);
    file.replaceWithText (content);
    return file;
}

// A fresh processor with an editor open on it, the preset folder empty and the processor
// reading the hand-moved clock.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presetFolder().deleteRecursively();
        EditorClock::nowMs = juce::Time::getMillisecondCounter();
        processor = std::make_unique<BandwardenAudioProcessor>();
        processor->setMillisecondClock (&EditorClock::read);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    BandwardenAudioProcessorEditor& open()
    {
        editor = openEditor (*processor);
        return *editor;
    }

    void tick() { editor->timerCallback(); }

    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    // Picks a menu item as the popup does, with the change handler running at once.
    void pick (int itemId) { editor->presetBox.setSelectedId (itemId, juce::sendNotificationSync); }

    std::unique_ptr<BandwardenAudioProcessor> processor;
    std::unique_ptr<BandwardenAudioProcessorEditor> editor;
};
} // namespace bw::test
