#include "engine/FrameScratch.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace bw
{
FrameScratchPool& FrameScratchPool::get()
{
    static FrameScratchPool pool;
    return pool;
}

FrameScratchPool::FrameScratchPool()
{
    for (auto& s : storage)
        s.allocate (kSetFloats);
}

namespace
{
// The set of the core the calling thread runs on, or fallback where that is not known. With
// glibc this reads the number the kernel keeps in the thread's restartable-sequence area (no
// system call).
int setOfThisCore (int fallback) noexcept
{
#if defined(__linux__)
    if (const int cpu = sched_getcpu(); cpu >= 0)
        return cpu % FrameScratchPool::kSets;
#endif
    return fallback;
}
} // namespace

int FrameScratchPool::tryAcquire (int lastUsed) noexcept
{
    const int preferred = setOfThisCore (lastUsed);
    const int start = preferred >= 0 && preferred < kSets ? preferred : 0;
    for (int i = 0; i < kSets; ++i)
    {
        const int index = (start + i) % kSets;
        // A plain load first: a taken set's flag is not written again, so threads that pass over
        // it do not pull its line away from the thread that holds it.
        auto& busy = flags[index].busy;
        if (! busy.load (std::memory_order_relaxed) && ! busy.exchange (true, std::memory_order_acquire))
            return index;
    }
    return -1;
}

void FrameScratchPool::release (int index) noexcept
{
    flags[index].busy.store (false, std::memory_order_release);
}

FrameScratchPool::Arrays FrameScratchPool::arrays (int index) noexcept
{
    return arraysIn (storage[index].data());
}
} // namespace bw
