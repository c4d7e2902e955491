#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bw::bench
{
inline void relax() noexcept
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// A host's worker threads in lock step: run (work) has every thread, the calling one as thread 0,
// call work (thread index) once and returns when all have. The helpers spin between rounds, as
// a host's audio workers do while a block is due, so a round costs no wake-up.
class LockStepCrew
{
public:
    explicit LockStepCrew (int threadCount) : count (threadCount)
    {
        for (int t = 1; t < count; ++t)
            helpers.emplace_back ([this, t] { helperLoop (t); });
    }

    ~LockStepCrew()
    {
        stopping.store (true, std::memory_order_release);
        round.fetch_add (1, std::memory_order_acq_rel);
        for (auto& h : helpers)
            h.join();
    }

    int size() const noexcept { return count; }

    void run (const std::function<void (int)>& work)
    {
        current = &work;
        finished.store (0, std::memory_order_relaxed);
        round.fetch_add (1, std::memory_order_acq_rel);
        work (0);
        while (finished.load (std::memory_order_acquire) < count - 1)
            relax();
    }

private:
    void helperLoop (int index)
    {
        uint64_t seen = 0;
        for (;;)
        {
            uint64_t now;
            while ((now = round.load (std::memory_order_acquire)) == seen)
                relax();
            seen = now;
            if (stopping.load (std::memory_order_acquire))
                return;
            (*current) (index);
            finished.fetch_add (1, std::memory_order_acq_rel);
        }
    }

    const int count;
    std::vector<std::thread> helpers;
    std::atomic<uint64_t> round{ 0 };
    std::atomic<int> finished{ 0 };
    std::atomic<bool> stopping{ false };
    const std::function<void (int)>* current = nullptr;
};
} // namespace bw::bench
