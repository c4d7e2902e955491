#pragma once

#include <cstddef>

namespace bw::test
{
// Watches the calling thread while a scope is alive and counts what a real-time audio callback
// must never do: heap allocations (operator new/delete always; malloc, calloc and realloc where
// no sanitizer owns them), lock operations (mutexes, rwlocks, semaphores, condition waits) and
// blocking or I/O system calls (sleeps, yields, read/write/open/close, raw syscall()). The test
// executable interposes those functions, so calls from JUCE or the standard library are seen
// too. The monotonic clock (clock_gettime, a vDSO call) is allowed and not counted.
class RealtimeScope
{
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();

    size_t allocations() const noexcept;
    size_t locks() const noexcept;
    size_t systemCalls() const noexcept;

    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;

private:
    size_t startAllocations, startLocks, startSystemCalls;
    bool wasActive;
};

// False under sanitizers, whose runtimes own the allocation, lock and system-call symbols: the
// watch counts nothing there, and the real-time tests only mean something in a normal build.
bool watchesHeap() noexcept;
bool watchesLibc() noexcept;
} // namespace bw::test
