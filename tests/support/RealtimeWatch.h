#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bw::test
{
// The real-time watch. The test executables interpose every heap entry point (malloc, calloc,
// realloc, reallocarray, free, memalign, posix_memalign, aligned_alloc, valloc, pvalloc and every
// form of operator new and delete), the lock and wait functions (mutexes, rwlocks, spinlocks,
// semaphores, condition waits, joins) and blocking or I/O system calls (sleeps, yields, file,
// socket and stdio I/O, mmap, process and thread creation, raw syscall()). The interposers are
// exported from the executable (RealtimeWatch.dynlist), so calls made by a plug-in binary that the
// test loads at run time reach them as well as calls from JUCE, the standard library and the
// product library linked into the test. They count only on a thread where the watch is armed.
// The monotonic clock (clock_gettime, a vDSO call) is allowed and not counted.

enum class RealtimeViolation : uint8_t
{
    allocation,
    deallocation,
    lock,
    wait,
    blockingCall
};

const char* violationName (RealtimeViolation kind) noexcept;

// A violation: the function called, the size asked for (allocations, the first time), the
// return addresses of the call stack, starting at the caller of the interposed function, and how
// often the same call came from the same stack.
struct RealtimeEvent
{
    static constexpr int kMaxFrames = 32;
    RealtimeViolation kind = RealtimeViolation::allocation;
    const char* function = "";
    size_t bytes = 0;
    size_t count = 0;
    int frameCount = 0;
    void* frames[kMaxFrames] = {};
};

// Arms the watch on the calling thread while alive and counts what this thread does meanwhile:
// heap operations (allocations and frees), lock and wait operations, blocking or I/O system
// calls. Scopes nest.
class RealtimeScope
{
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();

    size_t allocations() const noexcept; // allocations and frees
    size_t locks() const noexcept;       // locks and waits
    size_t systemCalls() const noexcept;

    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;

private:
    size_t startAllocations, startLocks, startSystemCalls;
};

// The violations of the process, from every thread while it was armed: the total, and the first
// kMaxRecordedEvents distinct ones (function and stack) with their counts. Read them once the
// armed threads are done.
namespace realtime
{
constexpr size_t kMaxRecordedEvents = 64;
size_t violationCount() noexcept;
std::vector<RealtimeEvent> recordedEvents();
void clearRecordedEvents() noexcept;

// The thread that runs the host's audio callback. Hooks into a hosted plug-in's process entry
// arm the watch only there, so set-up work of the host on other threads is not counted.
void setAudioThread (bool isAudioThread) noexcept;
bool isAudioThread() noexcept;

// Every function name that the watch interposes (for the check that they are exported).
std::vector<const char*> interposedFunctions();
} // namespace realtime

// False under sanitizers, whose runtimes own the allocation, lock and system-call symbols: the
// watch counts nothing there, and the real-time tests only mean something in a normal build.
bool watchesHeap() noexcept;
bool watchesLibc() noexcept;
} // namespace bw::test
