#pragma once

#include "bus/SharedBus.h"
#include "editor/ControlDefs.h"
#include "editor/EditorTexts.h"
#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/UserPresets.h"
#include "support/ManualClock.h"
#include "support/PeerSlots.h"
#include "tests/support/ProcessorDriver.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bw::test
{
// The millisecond counter of the processor under test, moved by hand. The editor reads the bus
// with the processor's clock, so heartbeats and ages are exact.
using bw::support::ManualClock;

inline std::unique_ptr<BandwardenAudioProcessorEditor> openEditor (BandwardenAudioProcessor& processor)
{
    auto* editor = processor.createEditor();
    auto* ours = dynamic_cast<BandwardenAudioProcessorEditor*> (editor);
    if (ours == nullptr)
        delete editor;
    return std::unique_ptr<BandwardenAudioProcessorEditor> (ours);
}

// The child of the given component ID and type; a missing one fails the test.
template <typename Part> Part& findPart (juce::Component& parent, const juce::String& id)
{
    auto* part = dynamic_cast<Part*> (parent.findChildWithID (id));
    if (part == nullptr)
        throw std::runtime_error ("the editor has no part " + id.toStdString() + " of the expected type");
    return *part;
}

// The editor's parts as the window shows them, found through the component tree by the IDs
// the editor gives them, and its look-and-feel and tooltip window.
struct EditorParts
{
    struct Knob
    {
        juce::Slider& slider;
        juce::Label& label;
    };

    explicit EditorParts (BandwardenAudioProcessorEditor& e) :
        editor (e), lookAndFeel (dynamic_cast<KolvaneLookAndFeel&> (e.getLookAndFeel())),
        spectrumView (findPart<SpectrumView> (e, "spectrumView")), matrixView (findPart<MatrixView> (e, "matrixView")),
        busHealthView (findPart<BusHealthView> (e, "busHealthView")),
        modeBadge (findPart<juce::Label> (e, "modeBadge")), modeChoice (&findPart<SegmentedChoice> (e, "modeChoice")),
        roleChoice (&findPart<SegmentedChoice> (e, "roleChoice")),
        qualityChoice (&findPart<SegmentedChoice> (e, "qualityChoice")),
        qualityCaption (findPart<juce::Label> (e, "qualityCaption")),
        deltaButton (findPart<juce::TextButton> (e, "deltaButton")),
        abButtonA (findPart<juce::TextButton> (e, "abButtonA")),
        abButtonB (findPart<juce::TextButton> (e, "abButtonB")),
        abCopyButton (findPart<juce::TextButton> (e, "abCopyButton")), presetBox (findPart<PresetBox> (e, "presetBox")),
        deltaBadge (findPart<juce::Label> (e, "deltaBadge")), statusLabel (findPart<juce::Label> (e, "statusLabel")),
        latencyLabel (findPart<juce::Label> (e, "latencyLabel"))
    {
        for (const auto& def : ui::kControlDefs)
            controls.push_back ({ findPart<juce::Slider> (e, juce::String (def.paramId) + "Knob"),
                                  findPart<juce::Label> (e, juce::String (def.paramId) + "Label") });
        for (auto* child : e.getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                tooltipWindow = tip;
    }

    BandwardenAudioProcessorEditor& editor;
    KolvaneLookAndFeel& lookAndFeel;
    SpectrumView& spectrumView;
    MatrixView& matrixView;
    BusHealthView& busHealthView;
    juce::Label& modeBadge;
    SegmentedChoice* modeChoice;
    SegmentedChoice* roleChoice;
    SegmentedChoice* qualityChoice;
    juce::Label& qualityCaption;
    juce::TextButton& deltaButton;
    juce::TextButton& abButtonA;
    juce::TextButton& abButtonB;
    juce::TextButton& abCopyButton;
    PresetBox& presetBox;
    juce::Label& deltaBadge;
    juce::Label& statusLabel;
    juce::Label& latencyLabel;
    std::vector<Knob> controls;
    juce::TooltipWindow* tooltipWindow = nullptr;
};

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
        slot = peers.claim (ManualClock::nowMs);
        publish (ManualClock::nowMs);
    }

    void publish (juce::uint32 heartbeatMs)
    {
        if (slot >= 0)
            peers.publish (slot, name.c_str(), heartbeatMs, peerPriority, bands, peerFlags);
    }

    support::PeerSlots peers;
    int slot = -1;
    std::string name;
    uint32_t peerFlags;
    float peerPriority;
    float bands[kNumBands];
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
        ManualClock::nowMs = juce::Time::getMillisecondCounter();
        processor = std::make_unique<BandwardenAudioProcessor>();
        processor->setMillisecondClock (&ManualClock::read);
    }

    void TearDown() override
    {
        close();
        processor.reset();
    }

    EditorParts& open()
    {
        editor = openEditor (*processor);
        parts = std::make_unique<EditorParts> (*editor);
        return *parts;
    }

    void close()
    {
        parts.reset();
        editor.reset();
    }

    void tick() { editor->timerCallback(); }

    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    // Picks a menu item as the popup does, with the change handler running at once.
    void pick (int itemId) { parts->presetBox.setSelectedId (itemId, juce::sendNotificationSync); }

    std::unique_ptr<BandwardenAudioProcessor> processor;
    std::unique_ptr<BandwardenAudioProcessorEditor> editor;
    std::unique_ptr<EditorParts> parts;
};
} // namespace bw::test
