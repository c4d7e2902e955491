// The shared work sets of frames: where the arrays lie in memory decides how fast the transforms
// run, and the planner times its plans on arrays laid out the same way.
#include "engine/FrameScratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
uintptr_t pageOffset (const float* p)
{
    return reinterpret_cast<uintptr_t> (p) % bw::AlignedFloats::kPageAlignment;
}
} // namespace

TEST (FrameScratch, EverySetAndEveryBlockLikeItStartsOnAPageWithTheSameLayout)
{
    using Pool = bw::FrameScratchPool;
    auto& pool = Pool::get();
    std::vector<int> taken;
    for (int i = 0; i < Pool::kSets; ++i)
        taken.push_back (pool.tryAcquire (i));

    bw::AlignedFloats block; // as the planner makes its own
    Pool::allocateBlock (block);
    ASSERT_EQ (block.count(), Pool::kSetFloats);
    const auto expected = Pool::arraysIn (block.data());
    EXPECT_EQ (pageOffset (expected.frame), 0u);

    for (const int index : taken)
    {
        ASSERT_GE (index, 0) << "a set was taken by another test";
        SCOPED_TRACE (testing::Message() << "set " << index);
        const auto arrays = pool.arrays (index);
        EXPECT_EQ (pageOffset (arrays.frame), 0u);
        EXPECT_EQ (pageOffset (arrays.spectrumL), pageOffset (expected.spectrumL));
        EXPECT_EQ (pageOffset (arrays.spectrumR), pageOffset (expected.spectrumR));
        EXPECT_EQ (arrays.spectrumR - arrays.frame, expected.spectrumR - expected.frame);
    }
    for (const int index : taken)
        if (index >= 0)
            pool.release (index);
}
