#pragma once

#include "bus/SharedBus.h"
#include "engine/QualityEngine.h"
#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// One instance per track. It carves its own signal where other instances on the bus collide with
// it, publishes its band levels for them, and leaves display data for the editor.
class BandwardenAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int kHousekeepingIntervalMs = 50;
    static constexpr juce::uint32 kTrackNameSettleMs = 600;
    static constexpr juce::uint32 kStatusIntervalMs = 10000;
    static constexpr juce::uint32 kSlotRetryMs = 1000;
    static constexpr int kMinEditorWidth = 640, kMaxEditorWidth = 1280;
    static constexpr int kMinEditorHeight = 380, kMaxEditorHeight = 760;
    static constexpr int kDefaultEditorWidth = 720, kDefaultEditorHeight = 420;

    BandwardenAudioProcessor();
    ~BandwardenAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // juce::AudioProcessor
    const juce::String getName() const override { return "Bandwarden"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by this name, and Steinberg's validator refuses a nameless one.
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    //==============================================================================
    // A/B comparison: two parameter snapshots and the selected slot (0 = A, 1 = B), kept here so
    // they outlive the editor and travel with the saved state. Every call keeps the slots and the
    // selection consistent under one lock of the processor's own, which is never held while
    // parameters are read or set. Called on the message thread; the host may save or restore
    // state meanwhile.
    int getAbSlot() const;
    // A slot is empty until a switch, a copy or a restored state fills it.
    bool isAbSlotFilled (int slot) const;
    // A copy of the slot's snapshot; an invalid tree for an empty slot or one other than 0 or 1.
    juce::ValueTree getAbSnapshot (int slot) const;
    // Switches to slot 0 or 1 (anything above 0 is B): stores the current values into the slot
    // being left, then applies the entered slot's snapshot, or fills it with the current values
    // while it is still empty. Returns false, changing nothing, when that slot is already selected.
    bool selectAbSlot (int target);
    // Stores the current values into the slot that is not selected.
    void copyToOtherAbSlot();
    // Stores a copy of tree (or an empty slot, for an invalid tree) into slot 0 or 1; other slot
    // numbers are ignored.
    void setAbSnapshot (int slot, const juce::ValueTree& tree);

    // Parameter snapshots, for A/B and user presets: a "PARAMETERS" tree of "PARAM" children.
    juce::ValueTree createParamSnapshot();
    void applyParamSnapshot (const juce::ValueTree& tree);

    // The housekeeping tick; public so tests and tools can drive it with a simulated clock.
    void runHousekeeping (juce::uint32 nowMs);

    // The millisecond counter every part of the processor reads; tests substitute a simulated one.
    juce::uint32 (*millisecondClock)() noexcept = &juce::Time::getMillisecondCounter;

    // The name published on the bus, as a plain string (relaxed byte reads).
    juce::String getOwnName() const;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;
    juce::uint32 lastTickMs = 0;
    juce::uint32 lastClaimMs = 0; // last slot claim attempt; housekeeping retries while there is no slot

    // Guards the four members below, and the writes of ownName together with the ownSlot they
    // depend on (the host may report names off the message thread while a late claim runs).
    juce::CriticalSection trackNameLock;
    juce::String trackName;
    juce::uint32 trackNameChangedMs = 0;
    bool hostStateLoaded = false;
    bool autoPresetDecided = false;

    bw::QualityEngine engine;

    // -1 until a claim succeeds, at construction or later from housekeeping, then fixed. Written on
    // the message thread after the slot's reset is complete (release); the audio thread loads it
    // once per block (acquire), so it never publishes into a slot that is still being reset.
    std::atomic<int32_t> ownSlot{ -1 };
    std::atomic<char> ownName[bw::kSlotNameBytes] = {};
    // Counts the writes of ownName, each counted once it is complete (release): the audio thread
    // copies the name again only when the count moved.
    std::atomic<uint32_t> ownNameVersion{ 0 };

    // Written by the audio thread at the end of each block, read by the editor without a lock.
    std::atomic<float> displayOwnDb[bw::kNumBands];
    std::atomic<float> displayPeerDb[bw::kNumBands];
    std::atomic<float> displayCutDb[bw::kNumBands];
    std::atomic<int32_t> displayLevel{ 1 };

    // Host state may be saved and restored off the message thread while the editor resizes.
    std::atomic<int32_t> editorWidth{ kDefaultEditorWidth };
    std::atomic<int32_t> editorHeight{ kDefaultEditorHeight };

    std::atomic<float>* priority = nullptr;
    std::atomic<float>* amount = nullptr;
    std::atomic<float>* maxCut = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* rangeLo = nullptr;
    std::atomic<float>* rangeHi = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* mode = nullptr;
    std::atomic<float>* role = nullptr;
    std::atomic<float>* quality = nullptr;
    std::atomic<float>* mirror = nullptr;
    std::atomic<float>* deltaListen = nullptr;

private:
    mutable juce::CriticalSection abLock; // guards abSnapshots and abSlot
    juce::ValueTree abSnapshots[2];
    int abSlot = 0;

    // The audio thread's copy of ownName and the version it was copied at.
    char publishedName[bw::kSlotNameBytes] = {};
    uint32_t publishedNameVersion = ~0u;

    // The audio callback, for a block the host plays (hostBypassed false) or bypasses.
    void runBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    void timerCallback() override;
    void setOwnName (const char* utf8) noexcept;
    void setOwnNameToSlotDefault (int slot) noexcept;
    bool ownNameIsSlotDefault (int slot) const noexcept;
    void retrySlotClaim (juce::uint32 nowMs);
    void logStatusLine();
    // The level the "quality" parameter selects, by the rule the audio callback applies too; the
    // host is told its latency.
    int selectedQualityLevel() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandwardenAudioProcessor)
};
