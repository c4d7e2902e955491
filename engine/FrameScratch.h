#pragma once

#include "engine/AlignedFloats.h"

#include <atomic>
#include <cstddef>

namespace bw
{
// The work arrays of a frame: one frame of samples and its spectrum, for N up to kMaxSize. A
// stereo frame holds both channels interleaved, (left, right) per sample, and its spectrum the N
// complex bins of one transform of both (left + i right); a mono frame uses the first N floats
// and its spectrum bins 0..N/2. What they hold matters only while one frame is processed, so the
// stages of a process share a few sets instead of each touching arrays of its own: with many
// instances run one after another, a shared set is still in cache from the previous one. A stage
// that finds no set free (more threads processing frames at once than there are sets) uses its
// own arrays.
//
// Every set has the same layout. How fast FFTW's plans run can depend on where a transform's input
// and output lie relative to each other, so the planner measures and times its plans on this very
// layout (FftPlanner).
class FrameScratchPool
{
public:
    static constexpr int kMaxSize = 4096;
    static constexpr int kSets = 16;

    // Offsets in floats from the frame; every array starts on 64 bytes.
    static constexpr std::size_t kFrameFloats = 2 * (std::size_t) kMaxSize;
    static constexpr std::size_t kSpectrumOffset = kFrameFloats;
    static constexpr std::size_t kSpectrumFloats = 2 * (std::size_t) kMaxSize + 16;
    static constexpr std::size_t kSetFloats = kSpectrumOffset + kSpectrumFloats;

    struct Arrays
    {
        float* frame;
        float* spectrum;
    };

    // The arrays of a block of kSetFloats floats, laid out as every set is.
    static Arrays arraysIn (float* block) noexcept { return { block, block + kSpectrumOffset }; }

    // Made on first use; stages ask for it when they are prepared, never on the audio thread.
    static FrameScratchPool& get();

    // Takes a free set, -1 when none is free; never waits. It tries first the set of the core
    // the caller runs on, so that a set stays in one core's caches however the host spreads its
    // instances over threads: a set a frame had last on another core comes over line by line as
    // the transforms write it. Where the core is not known, it tries lastUsed first (the set the
    // caller had before).
    int tryAcquire (int lastUsed) noexcept;
    void release (int index) noexcept;
    Arrays arrays (int index) noexcept;

private:
    FrameScratchPool();

    struct alignas (64) Flag
    {
        std::atomic<bool> busy{ false };
    };
    Flag flags[kSets];
    AlignedFloats storage[kSets];
};
} // namespace bw
