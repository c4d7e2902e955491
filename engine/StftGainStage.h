#pragma once

#include "engine/AlignedFloats.h"
#include "engine/FrameScratch.h"
#include "engine/RealFft.h"
#include "engine/StageTables.h"
#include "model/Bands.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bw
{
class Analyzer;
class CarveEngine;

// The short-time Fourier stage every instance's audio passes through: it delays the stereo signal
// by exactly one FFT length, analyses quarter-overlapping Hann frames, applies the carve engine's
// band gains per bin and resynthesises by overlap-add, then mixes with the equally delayed dry
// signal. One exists per quality level.
class SpectralGain
{
public:
    static constexpr int kMaxOrder = 12;

    SpectralGain();

    void prepare (double sampleRate, int order);

    // A circular record of the dry input that process keeps for its owner in the pass that mixes
    // (the history a new level is primed from): size a power of two, the next sample written at
    // writePos, which process moves on. With mono input both channels record the left one.
    struct DryRecord
    {
        float* left;
        float* right;
        int32_t size;
        int32_t writePos;
    };

    // What a caller hands the carve engine at the first frame of a call, right before its band
    // gains are worked out (the peer view): gathering it then overlaps whatever it waits for with
    // the frame's windowing and transforms. call (context) runs at most once per process call.
    struct BeforeGains
    {
        void (*call) (void* context) noexcept;
        void* context;
    };

    // Processes in place. With stereo false only left is read and written. With a record, every
    // input sample is also written into it. With beforeGains, its call runs at the first frame,
    // and beforeGains is set to null once it has.
    void process (float* left, float* right, int numSamples, bool stereo, Analyzer& analyzer, CarveEngine& carve,
                  float mix, bool delta, DryRecord* record = nullptr, BeforeGains** beforeGains = nullptr) noexcept;

    // A circular history of the dry input: size a power of two, the newest sample just before
    // writePos.
    struct DryHistory
    {
        const float* left;
        const float* right;
        int32_t size;
        int32_t writePos;
    };

    // Rebuilds the running state from the history, which must hold N + 3 hops of input, so that
    // the output from the next sample on is exactly what a stage that had run on that input all
    // along with these band gains would produce: the FIFOs hold the last N samples, and the
    // accumulators the overlap-add of the four frames that reach past them. The mix ramp goes on
    // from mixRampNow (that of the stage it takes over from).
    void prime (const DryHistory& history, const float* bandGainDb, bool delta, float mixRampNow) noexcept;

    // Clears all running state (FIFOs, accumulators, position, hop counter, mix ramp).
    void reset() noexcept;

    // Ask for what the next frame reads and writes (FIFOs, accumulators, magnitudes, bin gains,
    // the analyzer and carve engine of this level), or for the cells the next numSamples of
    // process touch, to be brought into the level-2 cache: called ahead of other work (the peer
    // scan, the processor's own), so that with many instances the fetches overlap it.
    void prefetchFrameState (const Analyzer& analyzer, const CarveEngine& carve, bool stereo) const noexcept;
    void prefetchRun (int numSamples, bool stereo) const noexcept;

    int32_t fftSize = 2048; // 2^order, the order at most kMaxOrder
    int32_t hop = 512;
    int32_t mask = 2047;
    RealFft fft;
    // Windows and the bin-to-band map, shared by every stage of this length and sample rate.
    std::shared_ptr<const StageTables> tables;
    std::vector<float> inFifoL, inFifoR;
    std::vector<float> outAccL, outAccR;
    // The transforms' work arrays of this stage, laid out as a shared set's (FrameScratchPool): a
    // frame of samples (a stereo frame's two channels interleaved, windowed, then the inverse
    // transform's output) and its spectrum. Frames use a shared set instead while one is free
    // (ScratchLease).
    AlignedFloats frame;
    AlignedFloats spectrum;
    // The last frame's mid-signal magnitudes, 2^-frameExponent times the true ones, of the bins
    // the analyzer reads (Analyzer::binsRead); the cells above keep what they held.
    std::vector<float> magnitude;
    std::vector<float> binGain;
    // The power of two by which the frames in the work arrays were scaled down to keep their
    // transforms, magnitudes and band energies finite: 0 unless the input lies far above full scale.
    int32_t frameExponent = 0;
    int32_t fifoPos = 0;
    int32_t hopCounter = 0;
    float olaNorm = 2.0f / 3.0f;
    float windowNorm = 1.0f;
    float mixRamp = -1.0f;
    float rampStep = 0.001f;

private:
    // Turns band gains (dB) into the per-bin gain table, as every frame does. The table is kept
    // while the band gains and the delta flag stay the same, and only the bins of bands that moved
    // are worked out again while the delta flag does.
    void computeBinGains (const float* bandGainDb, bool delta) noexcept;

    // Applies the bin gains to the work spectrum, transforms back and overlap-adds frame samples
    // firstSample..N-1 into the accumulators. With bothChannels false the spectrum is that of the
    // left channel alone, standing for both (mono input): its inverse feeds both accumulators.
    void applyGainsAndSynthesize (int firstSample, bool bothChannels = true) noexcept;

    // Windows N samples of both channels and transforms them into the work spectrum, as a stereo
    // frame: olderCount samples from the older arrays and the rest from the newer ones (a circular
    // buffer's two parts; newer may be null when olderCount is N).
    void analyseIntoWorkBuffers (const float* olderL, const float* olderR, int olderCount, const float* newerL,
                                 const float* newerR) noexcept;

    // While one is alive, the stage's frames work on a set of the shared work arrays, when one is
    // free, instead of its own. Held around everything from windowing to the overlap-add.
    class ScratchLease
    {
    public:
        explicit ScratchLease (SpectralGain& stage) noexcept;
        ~ScratchLease();
        ScratchLease (const ScratchLease&) = delete;
        ScratchLease& operator= (const ScratchLease&) = delete;

    private:
        SpectralGain& stage;
        int index;
    };

    // recordL and recordR are null or the record's cells for these samples.
    void mixRun (float* left, float* right, float* recordL, float* recordR, int count, bool stereo,
                 float target) noexcept;
    void processFrame (Analyzer& analyzer, CarveEngine& carve, bool stereo, bool delta,
                       BeforeGains** beforeGains) noexcept;
    // Windows N samples, olderCount of them from older and the rest from newer, into frame and
    // scales it down where it reaches beyond the frame limit; returns the exponent of that scale.
    int windowIntoFrame (const float* older, int olderCount, const float* newer) noexcept;
    // The same for both channels, interleaved, as a stereo frame.
    int windowPairIntoFrame (const float* olderL, const float* olderR, int olderCount, const float* newerL,
                             const float* newerR) noexcept;
    // Overlap-adds frame samples firstSample..N-1 into the accumulators: a stereo frame's channels
    // each into its own, a mono frame into both.
    void overlapAddFrame (int firstSample, bool stereo) noexcept;

    // The arrays frames work on now: this stage's own, or a shared set during a ScratchLease.
    FrameScratchPool::Arrays work{ nullptr, nullptr };
    FrameScratchPool* scratchPool = nullptr;
    int scratchHint = 0;
    // What the bin gain table was last computed from.
    float binGainsBandDb[kNumBands] = {};
    bool binGainsDelta = false;
    bool binGainsValid = false;
};
} // namespace bw
