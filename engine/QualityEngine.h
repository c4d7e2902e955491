#pragma once

#include "engine/Analyzer.h"
#include "engine/CarveEngine.h"
#include "engine/QualityLevels.h"
#include "engine/StftGainStage.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace bw
{
// The complete spectral engine three times, one per quality level (FFT 1024, 2048, 4096), so the
// quality can change while audio runs: the new level takes over the old one's measured state,
// is primed from a history of the dry input and cross-faded in over the start of the block.
class QualityEngine
{
public:
    static constexpr int kNumLevels = kNumQualityLevels;
    static constexpr int kHistorySize = 8192;
    static constexpr int kMaxCrossfade = 512;
    // Priming a level reads its transform length and three hops more of the dry input.
    static_assert ((kHistorySize & (kHistorySize - 1)) == 0 &&
                   kHistorySize >= kQualityLevels[kNumLevels - 1].fftSize * 7 / 4);

    static constexpr int fftSizeForLevel (int level) noexcept { return kQualityLevels[level].fftSize; }

    // The rate assumed where a host announces none that could be one (zero, negative, NaN or
    // infinite): the filters, band tables and time constants all divide by it.
    static constexpr double kFallbackSampleRate = 48000.0;

    QualityEngine();

    void prepare (double sampleRate, int level);
    void switchLevel (int newLevel) noexcept;
    // With beforeGains, its call runs at the current level's first frame of the block (see
    // SpectralGain::process), and beforeGains is set to null once it has.
    void process (float* left, float* right, int numSamples, bool stereo, float mix, bool delta,
                  SpectralGain::BeforeGains** beforeGains = nullptr) noexcept;

    // Whether a block of numSamples, processed after switching to requestedLevel (when that is
    // not the current level), runs a frame: of the level that processes it, or of the outgoing
    // level on the cross-fade samples. Carve settings and band levels are read only in frames.
    bool blockRunsFrame (int requestedLevel, int numSamples) const noexcept;

    // Asks for what a block of numSamples at requestedLevel will touch to be brought into the
    // level-2 cache (SpectralGain::prefetchFrameState and prefetchRun, and the dry history), so
    // that a caller can do other work meanwhile. Nothing for a block that switches the level (the
    // new level's priming writes its state anew), nor while this is the process's only engine.
    void prefetchBlock (int requestedLevel, int numSamples, bool stereo) const noexcept;

    Analyzer& currentAnalyzer() noexcept { return analyzers[currentLevel]; }
    CarveEngine& currentCarve() noexcept { return carves[currentLevel]; }
    const Analyzer& currentAnalyzer() const noexcept { return analyzers[currentLevel]; }
    const CarveEngine& currentCarve() const noexcept { return carves[currentLevel]; }

    Analyzer analyzers[kNumLevels];
    CarveEngine carves[kNumLevels];
    SpectralGain gains[kNumLevels];
    std::vector<float> historyL, historyR;
    std::vector<float> scratchL, scratchR;
    int32_t historyWritePos = 0;
    int32_t currentLevel = 1;
    int32_t previousLevel = -1;
    bool previousDelta = false;

private:
    // How many engines this process holds. A lone one finds its state in its core's caches from
    // one block to the next, where asking for it again only costs the requests (a few per cent of
    // a block); with others running between its blocks, it has been evicted.
    class ProcessCount
    {
    public:
        ProcessCount() noexcept { engines.fetch_add (1, std::memory_order_relaxed); }
        ProcessCount (const ProcessCount&) noexcept : ProcessCount() {}
        ProcessCount& operator= (const ProcessCount&) noexcept { return *this; }
        ~ProcessCount() { engines.fetch_sub (1, std::memory_order_relaxed); }
        static bool othersExist() noexcept { return engines.load (std::memory_order_relaxed) > 1; }

    private:
        static inline std::atomic<int> engines{ 0 };
    };
    ProcessCount processCount;
};
} // namespace bw
