#pragma once

#include "bus/SharedBus.h"
#include "common/MillisecondClock.h"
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

    //==============================================================================
    // The editor window's size, kept with the saved state. Stored sizes are clamped to the window
    // limits. Atomic: a host may save or restore state off the message thread while the editor resizes.
    int getEditorWidth() const noexcept { return editorWidth.load(); }
    int getEditorHeight() const noexcept { return editorHeight.load(); }
    void setEditorSize (int width, int height) noexcept;

    //==============================================================================
    // What the editor shows, read without locks.

    // The bus slot this instance publishes into; -1 while it has none.
    int getOwnSlot() const noexcept { return ownSlot.load(); }
    // The name published on the bus, NUL-terminated (relaxed byte reads: a rename under way may
    // show half of each name for one read).
    void copyOwnName (char (&text)[bw::kSlotNameBytes]) const noexcept;
    juce::String getOwnName() const;

    // What the audio thread left at the end of its last block, per band in dB: the own level,
    // the dominant peer's level and the cut. A read may mix two consecutive blocks, which is
    // harmless for display.
    struct DisplayFrame
    {
        float ownDb[bw::kNumBands];
        float peerDb[bw::kNumBands];
        float cutDb[bw::kNumBands];
    };
    DisplayFrame getDisplayFrame() const noexcept;
    // The quality level the last audio block ran at.
    int getDisplayLevel() const noexcept { return displayLevel.load (std::memory_order_relaxed); }

    // The processor's millisecond counter, the clock of the bus heartbeats it writes.
    juce::uint32 getCurrentTimeMs() const noexcept { return millisecondClock(); }

    // What the housekeeping knows about the host's track name, read together under its lock.
    struct TrackNameState
    {
        juce::String name;          // the last non-empty name reported, after its last "/", trimmed
        juce::uint32 changedMs = 0; // when it was reported, by getCurrentTimeMs()
        bool hostStateLoaded = false;
        bool autoPresetDecided = false;
    };
    TrackNameState getTrackNameState() const;

    //==============================================================================
    // Test seam: timing rules (the 600 ms a track name settles, the 10 s status line, the slot
    // retry once a second, heartbeat ages) are checked on a clock a test moves by hand. The clock
    // must be replaced before the audio runs: the audio thread reads it without synchronisation.
    using MillisecondClock = juce::uint32 (*)() noexcept;
    void setMillisecondClock (MillisecondClock clock) noexcept { millisecondClock = clock; }
    // The status line and the slot retry count their intervals from nowMs, as they count them
    // from construction on the real clock.
    void restartHousekeepingAt (juce::uint32 nowMs) noexcept;
    // One housekeeping tick at the given time; the timer runs it every 50 ms with the clock's time.
    void runHousekeeping (juce::uint32 nowMs);

    //==============================================================================
    // The parameters, which the editor's controls, presets and snapshots attach to.
    juce::AudioProcessorValueTreeState apvts;
    // The signal path; open so tests and benchmarks can drive and inspect a level directly.
    bw::QualityEngine engine;

private:
    // The millisecond counter every part of the processor reads.
    MillisecondClock millisecondClock = &bw::monotonicMilliseconds;
    juce::uint32 lastTickMs = 0;
    juce::uint32 lastClaimMs = 0; // last slot claim attempt; housekeeping retries while there is no slot

    // Guards the four members below, and the writes of ownName together with the ownSlot they
    // depend on (the host may report names off the message thread while a late claim runs).
    juce::CriticalSection trackNameLock;
    juce::String trackName;
    juce::uint32 trackNameChangedMs = 0;
    bool hostStateLoaded = false;
    bool autoPresetDecided = false;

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
    // Audio thread only: the display arrays do not yet hold the engine's state (before the first
    // block after a preparation).
    bool displayStale = true;
    // Audio thread only: whether the last peer view found any peer, so the next block asks for the
    // bus slots ahead of its scan.
    bool peersInLastView = true;

    std::atomic<int32_t> editorWidth{ kDefaultEditorWidth };
    std::atomic<int32_t> editorHeight{ kDefaultEditorHeight };

    mutable juce::CriticalSection abLock; // guards abSnapshots and abSlot
    juce::ValueTree abSnapshots[2];
    int abSlot = 0;

    // The parameters' raw values, read by the audio thread; everybody else goes through apvts.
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

    // The audio thread's copy of ownName and the version it was copied at.
    char publishedName[bw::kSlotNameBytes] = {};
    uint32_t publishedNameVersion = ~0u;

    // The audio callback, for a block the host plays (hostBypassed false) or bypasses.
    void runBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    void timerCallback() override;
    void applyHostPreset (int index);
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
