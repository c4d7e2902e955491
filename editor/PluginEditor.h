#pragma once

#include "editor/ControlDefs.h"
#include "editor/PresetBox.h"
#include "plugin/PluginProcessor.h"
#include "ui/BusHealthView.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/MatrixView.h"
#include "ui/SegmentedChoice.h"
#include "ui/TrackSpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

// The plug-in window: header with mode, role, A/B and presets, the spectrum (Track) or the
// collision matrix (Master), the knob grid beside the bus health panel, and a status line.
// Everything that must outlive the window (size, parameters, A/B slots) lives in the processor;
// the editor only mirrors it, so hosts may open and close it any number of times.
//
// Every child carries its member's name as its component ID (a knob's slider and caption the
// parameter ID + "Knob" and + "Label"), so tests and tools find the window's parts as a user sees
// them, through the component tree.
class BandwardenAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int kTimerIntervalMs = 33;
    static constexpr int kTooltipDelayMs = 550;

    explicit BandwardenAudioProcessorEditor (BandwardenAudioProcessor&);
    ~BandwardenAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The refresh tick: role appearance, badges, the three displays, status lines, A/B follow.
    void timerCallback() override;

    // What the A, B and copy buttons do.
    void selectAb (int target);
    void copyToOtherSlot();

    // Opens the save dialog; on confirmation the dialog's completion runs finishSave.
    void saveUserPresetAsync();
    // The file the save dialog starts with: the proposed name + ".bwpreset" in the preset folder.
    juce::File saveDialogInitialFile() const;
    // Writes the current parameters to the chosen file (extension forced to .bwpreset) and selects
    // the new entry. An empty choice (cancelled) or a failed write changes nothing; returns false.
    bool finishSave (const juce::File& chosen);

    // The preset entry shown, which the menu's commands return to, and the user preset last
    // loaded or saved (empty when none is current).
    int shownPresetId() const noexcept { return lastPresetId; }
    const juce::String& currentUserPreset() const noexcept { return currentUserPresetName; }

    // The scale of the last layout and the header row it drew.
    float getScale() const noexcept { return scale; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }

    // The two menu commands that leave the editor: the save dialog and the system file browser.
    // Replaceable, because neither can be operated in a headless test.
    void setMenuCommands (std::function<void()> save, std::function<void (const juce::File& folder)> reveal);

private:
    // One knob with its caption. The attachment goes first: it talks to the slider until it dies.
    struct Control
    {
        Control() = default;
        ~Control();

        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
    };

    // Construction, in z-order.
    void addPart (juce::Component& part, const juce::String& id, bool visible = true);
    void addDisplaysAndBadges();
    void addHeaderControls();
    void addStatusRow();
    void addKnobs();
    void addQualityCell();

    void applyScale (float s);
    void applyRoleAppearance (bool master);
    void feedSpectrum();
    void feedMatrix (const bw::SharedBus& bus, juce::uint32 nowMs);
    void feedBusHealth (const bw::SharedBus& bus, juce::uint32 nowMs, int ownSlot, int& freshPeers);

    // Preset and A/B bar.
    void refreshAbButtons();
    void rebuildPresetList();
    void presetChosen (int itemId);
    void showPresetId (int itemId);

    //==============================================================================
    BandwardenAudioProcessor& processorRef; // the base class holds it too, as a plain AudioProcessor
    KolvaneLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    SpectrumView spectrumView;
    MatrixView matrixView;
    BusHealthView busHealthView;
    juce::Label modeBadge;
    std::unique_ptr<SegmentedChoice> modeChoice, roleChoice, qualityChoice;
    juce::Label qualityCaption;
    juce::TextButton deltaButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> deltaAttachment;
    juce::TextButton abButtonA, abButtonB;
    juce::TextButton abCopyButton;
    PresetBox presetBox;
    juce::Array<juce::File> userPresetFiles;
    juce::String currentUserPresetName;
    int lastPresetId = 1;
    juce::Label deltaBadge;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Label statusLabel;
    juce::Label latencyLabel;
    Control controls[bw::ui::kNumControls];
    // Raw parameter values the tick reads; null when the parameter does not exist.
    std::atomic<float>* deltaListenValue = nullptr;
    std::atomic<float>* roleValue = nullptr;
    std::atomic<float>* modeValue = nullptr;
    juce::Rectangle<int> headerArea;
    float scale = 1.0f;
    int shownMaster = -1;
    int shownAb = -1;
    juce::String lastBadgeText, lastStatusText, lastLatencyText;

    std::function<void()> saveCommand;
    std::function<void (const juce::File& folder)> revealCommand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandwardenAudioProcessorEditor)
};
