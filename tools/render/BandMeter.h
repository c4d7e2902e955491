#pragma once

#include "tools/render/BandStats.h"

#include "engine/AlignedFloats.h"
#include "engine/Analyzer.h"
#include "engine/RealFft.h"
#include "engine/StageTables.h"

#include <memory>
#include <vector>

namespace bw::render
{
// Measures a signal's band levels the way an instance measures itself: the mid signal (L+R)/2 in
// frames windowed and normalised as the short-time stage does it (its Hann window, magnitudes
// scaled so a full-scale bin-centred sine gives 1), transformed by the stage's transform class and
// fed to the product's own bw::Analyzer (with its 10 ms rise and 150 ms fall smoothing). The frame is the
// longest the analyzer takes, 4096 samples with a hop of 1024, so even the lowest bands get bins
// of their own at 44.1 and 48 kHz. Every frame's smoothed band levels are kept.
class BandMeter
{
public:
    static constexpr int kOrder = 12;
    static constexpr int kSize = 1 << kOrder;
    static constexpr int kHop = kSize / 4;

    explicit BandMeter (double sampleRate);

    // right may be the same pointer as left (a mono stem).
    void push (const float* left, const float* right, int numSamples);

    const std::vector<BandFrame>& frames() const noexcept { return frameList; }

private:
    void analyseFrame();

    // A stage's tables of this length and rate: the meter reads their window and its norm.
    std::shared_ptr<const bw::StageTables> tables;
    bw::RealFft fft;
    std::vector<float> ring;
    bw::AlignedFloats frame, spectrum;
    std::vector<float> magnitude;
    int writePos = 0;
    int sinceFrame = 0;
    bw::Analyzer analyzer;
    std::vector<BandFrame> frameList;
};
} // namespace bw::render
