// Frames borrow their work arrays from a few shared sets. Which set a frame takes decides whether
// the arrays are still in its core's caches: a set that moves between cores arrives line by line.
#include "engine/FrameScratch.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace
{
// Two CPUs this process may run on whose sets differ, or an empty list.
std::vector<int> twoCpusWithDifferentSets()
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET ((size_t) cpu, &allowed) &&
            (cpus.empty() || cpu % bw::FrameScratchPool::kSets != cpus[0] % bw::FrameScratchPool::kSets))
            cpus.push_back (cpu);
    return cpus.size() == 2 ? cpus : std::vector<int>{};
}

bool pinThisThreadTo (int cpu)
{
    cpu_set_t only;
    CPU_ZERO (&only);
    CPU_SET ((size_t) cpu, &only);
    return pthread_setaffinity_np (pthread_self(), sizeof (only), &only) == 0 && sched_getcpu() == cpu;
}
} // namespace

// Instances a host runs on several threads hand each other the same remembered set; each core
// must still keep taking its own, frame after frame, whichever thread ran frames in between.
TEST (FrameScratchPool, EachCoreKeepsTakingItsOwnSetWhateverTheCallersHadBefore)
{
    const auto cpus = twoCpusWithDifferentSets();
    if (cpus.empty())
        GTEST_SKIP() << "needs two CPUs";
    auto& pool = bw::FrameScratchPool::get();

    constexpr int kFrames = 5;
    int taken[2][kFrames] = {};
    bool pinned[2] = {};
    for (int frame = 0; frame < kFrames; ++frame)
        for (int side = 0; side < 2; ++side)
            std::thread (
                [&, side, frame]
                {
                    pinned[side] = pinThisThreadTo (cpus[(size_t) side]);
                    // Every caller remembers set 0, as instances do that all had it last.
                    taken[side][frame] = pool.tryAcquire (0);
                    if (taken[side][frame] >= 0)
                        pool.release (taken[side][frame]);
                })
                .join();
    if (! pinned[0] || ! pinned[1])
        GTEST_SKIP() << "threads cannot be pinned here";

    ASSERT_GE (taken[0][0], 0);
    ASSERT_GE (taken[1][0], 0);
    EXPECT_NE (taken[0][0], taken[1][0]);
    for (int frame = 1; frame < kFrames; ++frame)
    {
        EXPECT_EQ (taken[0][frame], taken[0][0]) << "frame " << frame;
        EXPECT_EQ (taken[1][frame], taken[1][0]) << "frame " << frame;
    }
}

// A set in use is never handed out twice, whichever core asks; when all are taken, the caller
// works on its own arrays.
TEST (FrameScratchPool, HandsOutEverySetOnceAndThenNone)
{
    auto& pool = bw::FrameScratchPool::get();
    std::vector<int> held;
    for (int i = 0; i < bw::FrameScratchPool::kSets; ++i)
    {
        const int index = pool.tryAcquire (i);
        ASSERT_GE (index, 0);
        for (const int other : held)
            EXPECT_NE (index, other);
        held.push_back (index);
    }
    EXPECT_EQ (pool.tryAcquire (0), -1);
    for (const int index : held)
        pool.release (index);
    const int again = pool.tryAcquire (0);
    EXPECT_GE (again, 0);
    if (again >= 0)
        pool.release (again);
}
