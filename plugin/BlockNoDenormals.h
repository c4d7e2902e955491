#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#else
#include <juce_audio_basics/juce_audio_basics.h>
#endif

namespace bw
{
// Flush-to-zero and denormals-are-zero for one block, as juce::ScopedNoDenormals gives them. Most
// hosts run their audio threads with both set already; writing the control register anyway (once
// on entry, once on exit, each a slow instruction) cost a block of 32 samples about 1 % of its
// time for nothing, so on x86 it is written only when a mode is missing, and then restored.
class BlockNoDenormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    BlockNoDenormals() noexcept : saved (_mm_getcsr()), changed ((saved & kFlushBits) != kFlushBits)
    {
        if (changed)
            _mm_setcsr (saved | kFlushBits);
    }

    ~BlockNoDenormals()
    {
        if (changed)
            _mm_setcsr (saved);
    }

private:
    static constexpr unsigned kFlushBits = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    const unsigned saved;
    const bool changed;
#else
private:
    const juce::ScopedNoDenormals guard;
#endif

public:
    BlockNoDenormals (const BlockNoDenormals&) = delete;
    BlockNoDenormals& operator= (const BlockNoDenormals&) = delete;
};
} // namespace bw
