/*
 * Puts its own definitions in front of the C library's heap, lock, wait and blocking functions and
 * of the global operator new and delete, so that calls made inside a RealtimeScope are counted and
 * logged with their stack. Each replacement reports to note, which ignores threads that are not
 * armed, and then forwards: heap calls to glibc's __libc_ functions, the others through a table
 * filled by dlsym. Scopes read per-thread counters, while the event log and the violation total
 * are shared by all threads. Under a sanitizer the replacements are left out and the counts stay
 * at zero.
 */
#include "tests/support/RealtimeWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer intercepts the allocator and many library calls itself, so two sets of replacements
// would collide. GCC announces one through these macros, Clang through __has_feature.
#define BW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BW_SANITIZED 1
#endif
#endif

namespace
{
using bw::test::RealtimeEvent;
using bw::test::RealtimeViolation;
namespace realtime = bw::test::realtime;

// Size of threadCounts, which is indexed by the numeric value of a RealtimeViolation. It has to
// grow with that enum, or note would write past the end of the array.
constexpr int kKinds = 5;

// Plain thread-locals and globals only: the interposers run before main, inside the C library
// and on every thread, so nothing here may allocate, lock or need a guarded initialisation.
thread_local int armedDepth = 0;
// Set while note is at work. The unwinder may call replaced functions, which enter note again;
// this flag makes those inner calls return at once instead of recursing or being counted.
thread_local bool noting = false;
// Each thread sets this for itself through setAudioThread. It plays no part in arming: note looks
// only at armedDepth and noting.
thread_local bool onAudioThread = false;
thread_local size_t threadCounts[kKinds] = {};

// Distinct violations (same function, same stack) with their counts. The log has its own spin
// flag: several armed threads may note at once, and a pthread lock here would be counted.
RealtimeEvent eventLog[realtime::kMaxRecordedEvents];
// Number of valid entries at the front of eventLog. It may be read or changed only while logBusy
// is held.
size_t eventsRecorded = 0;
std::atomic_flag logBusy = ATOMIC_FLAG_INIT;
// Counts every violation, also one whose event finds the log full, so it can be higher than the
// sum of the logged counts.
std::atomic<size_t> violationsSeen{ 0 };

// Adds the event to the log or raises the count of an equal entry. When the log is full, an event
// with a new stack is dropped, while known ones go on counting.
void record (const RealtimeEvent& event) noexcept
{
    // Spins without sleeping or yielding, since those calls are themselves replaced below. The
    // acquire here pairs with the release at the end, so each holder sees the entries written by
    // the one before.
    while (logBusy.test_and_set (std::memory_order_acquire))
        ;
    auto* end = eventLog + eventsRecorded;
    auto* same = std::find_if (eventLog, end,
                               [&] (const RealtimeEvent& e)
                               {
                                   // The function name is compared by address, which is enough
                                   // because the same call passes the same literal each time.
                                   // Comparing frameCount first keeps std::equal within the valid
                                   // frames of both events. The byte count is not compared: malloc
                                   // of 16 and then of 64 bytes from the same stack becomes one
                                   // entry with 16 bytes and a count of 2.
                                   return e.function == event.function && e.frameCount == event.frameCount &&
                                          std::equal (e.frames, e.frames + e.frameCount, event.frames);
                               });
    if (same != end)
        ++same->count;
    else if (eventsRecorded < realtime::kMaxRecordedEvents)
        eventLog[eventsRecorded++] = event;
    logBusy.clear (std::memory_order_release);
}

// Counts a violation when this thread is armed and records where it happened. Never inlined, so
// that the frames to skip are known: this function and the interposed one; the recorded stack
// starts at the caller of the interposed function.
[[maybe_unused]] __attribute__ ((noinline)) void note (RealtimeViolation kind, const char* function,
                                                       size_t bytes) noexcept
{
    // Threads that are not armed leave here after reading thread-locals only, so the replacements
    // can already run before main or deep inside the C library.
    if (armedDepth == 0 || noting)
        return;
    noting = true; // the unwinder below may itself lock; that is the watch's own business
    // Both counters are raised before the stack is taken, so they stay right even if record drops
    // the event.
    ++threadCounts[(int) kind];
    violationsSeen.fetch_add (1, std::memory_order_relaxed);

    constexpr int kSkip = 2;
    // The two extra places hold the frames that are skipped, so a deep stack still yields
    // kMaxFrames callers.
    void* frames[RealtimeEvent::kMaxFrames + kSkip];
    const int depth = backtrace (frames, RealtimeEvent::kMaxFrames + kSkip);
    RealtimeEvent event;
    event.kind = kind;
    event.function = function;
    event.bytes = bytes;
    event.count = 1;
    // A depth of 10 leaves 8 frames to copy. A depth of 2 or less leaves none, and the copy below
    // then does nothing.
    event.frameCount = depth > kSkip ? depth - kSkip : 0;
    std::copy (frames + kSkip, frames + kSkip + event.frameCount, event.frames);
    record (event);
    noting = false;
}
} // namespace

#ifndef BW_SANITIZED
// ---------------------------------------------------------------------------------------------
// Heap. Each entry point counts once and goes straight to the C library's allocator, so an
// operator new is one allocation, not also a malloc.
extern "C"
{
    // The allocator under glibc's own names. Calling plain malloc or free from the replacements
    // would lead straight back into them.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);

    void* malloc (size_t size)
    {
        note (RealtimeViolation::allocation, "malloc", size);
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
        // The product is only logged and may wrap around for huge arguments; __libc_calloc gets
        // both factors and checks them for overflow itself.
        note (RealtimeViolation::allocation, "calloc", n * size);
        return __libc_calloc (n, size);
    }
    void* realloc (void* p, size_t size)
    {
        // Counts as one allocation whether the block grows in place, shrinks or moves; the release
        // of an old block is not reported separately.
        note (RealtimeViolation::allocation, "realloc", size);
        return __libc_realloc (p, size);
    }
    void* reallocarray (void* p, size_t n, size_t size)
    {
        note (RealtimeViolation::allocation, "reallocarray", n * size);
        // Tests for overflow by division, before multiplying. With a 64-bit size_t, 2^61 elements
        // of 16 bytes would wrap to 0 and yield a tiny block; instead the call fails with ENOMEM
        // and the old block stays valid. The test for zero protects the division.
        if (size != 0 && n > (size_t) -1 / size)
        {
            errno = ENOMEM;
            return nullptr;
        }
        return __libc_realloc (p, n * size);
    }
    void free (void* p)
    {
        // Freeing null does nothing in the C library, so it is no violation either.
        if (p != nullptr)
            note (RealtimeViolation::deallocation, "free", 0);
        __libc_free (p);
    }
    void* memalign (size_t alignment, size_t size)
    {
        note (RealtimeViolation::allocation, "memalign", size);
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (RealtimeViolation::allocation, "aligned_alloc", size);
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        note (RealtimeViolation::allocation, "posix_memalign", size);
        // The alignment has to be a multiple of the pointer size and a power of two. 24 passes the
        // first test with 8-byte pointers but fails the second, since 24 & 23 is 16.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        // This function reports errors through its return value and leaves the caller's pointer
        // untouched when it fails.
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
    void* valloc (size_t size)
    {
        note (RealtimeViolation::allocation, "valloc", size);
        return __libc_valloc (size);
    }
    void* pvalloc (size_t size)
    {
        note (RealtimeViolation::allocation, "pvalloc", size);
        return __libc_pvalloc (size);
    }
}

namespace
{
// Shared by the unaligned forms of operator new. Zero bytes are raised to one, because operator
// new must give a non-null pointer for an empty request and null means failure here.
void* allocateOrNull (const char* function, size_t size) noexcept
{
    note (RealtimeViolation::allocation, function, size);
    return __libc_malloc (size == 0 ? 1 : size);
}

void* allocateAlignedOrNull (const char* function, size_t size, std::align_val_t alignment) noexcept
{
    note (RealtimeViolation::allocation, function, size);
    return __libc_memalign ((size_t) alignment, size == 0 ? 1 : size);
}

// Separates the throwing forms from the nothrow ones, which return the null as it is. The
// violation has been noted by then, so a failed allocation counts too.
void* orThrow (void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// All forms of operator delete end here. They can ignore the size and alignment they are given,
// because __libc_free accepts blocks from both __libc_malloc and __libc_memalign.
void release (const char* function, void* p) noexcept
{
    if (p != nullptr)
        note (RealtimeViolation::deallocation, function, 0);
    __libc_free (p);
}
} // namespace

// Every form gets its own definition, so violations carry the operator's name. The standard
// library's default array and nothrow forms would call another form and add a frame of their own
// to the recorded stack.
void* operator new (size_t size)
{
    return orThrow (allocateOrNull ("operator new", size));
}
void* operator new[] (size_t size)
{
    return orThrow (allocateOrNull ("operator new[]", size));
}
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull ("operator new", size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull ("operator new[]", size);
}
void* operator new (size_t size, std::align_val_t a)
{
    return orThrow (allocateAlignedOrNull ("operator new", size, a));
}
void* operator new[] (size_t size, std::align_val_t a)
{
    return orThrow (allocateAlignedOrNull ("operator new[]", size, a));
}
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull ("operator new", size, a);
}
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAlignedOrNull ("operator new[]", size, a);
}
void operator delete (void* p) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p) noexcept
{
    release ("operator delete[]", p);
}
void operator delete (void* p, size_t) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p, size_t) noexcept
{
    release ("operator delete[]", p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release ("operator delete[]", p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release ("operator delete[]", p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    release ("operator delete[]", p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release ("operator delete", p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    release ("operator delete[]", p);
}

// ---------------------------------------------------------------------------------------------
// Locks, waits and blocking calls: counted, then forwarded to the next definition (the C
// library's). One row per function: kind, return type, name, parameters, arguments.
#define BW_FORWARDED_CALLS(X)                                                                                          \
    X (lock, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))                                                      \
    X (lock, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))                                                   \
    X (lock, int, pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t))                           \
    X (lock, int, pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t))           \
    X (lock, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))                                                  \
    X (lock, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))                                                  \
    X (lock, int, pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l))                                               \
    X (lock, int, pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l))                                               \
    X (lock, int, pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t))                       \
    X (lock, int, pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t))                       \
    X (lock, int, pthread_spin_lock, (pthread_spinlock_t * l), (l))                                                    \
    X (lock, int, pthread_spin_trylock, (pthread_spinlock_t * l), (l))                                                 \
    X (lock, int, flock, (int fd, int op), (fd, op))                                                                   \
    X (wait, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t * m), (c, m))                                \
    X (wait, int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t * m, const timespec* t), (c, m, t))     \
    X (wait, int, pthread_cond_clockwait, (pthread_cond_t * c, pthread_mutex_t * m, clockid_t k, const timespec* t),   \
       (c, m, k, t))                                                                                                   \
    X (wait, int, sem_wait, (sem_t * s), (s))                                                                          \
    X (wait, int, sem_trywait, (sem_t * s), (s))                                                                       \
    X (wait, int, sem_timedwait, (sem_t * s, const timespec* t), (s, t))                                               \
    X (wait, int, sem_clockwait, (sem_t * s, clockid_t c, const timespec* t), (s, c, t))                               \
    X (wait, int, pthread_join, (pthread_t t, void** r), (t, r))                                                       \
    X (wait, int, pthread_barrier_wait, (pthread_barrier_t * b), (b))                                                  \
    X (wait, pid_t, waitpid, (pid_t p, int* s, int o), (p, s, o))                                                      \
    X (blockingCall, int, nanosleep, (const timespec* a, timespec* b), (a, b))                                         \
    X (blockingCall, int, clock_nanosleep, (clockid_t c, int f, const timespec* a, timespec* b), (c, f, a, b))         \
    X (blockingCall, int, usleep, (useconds_t u), (u))                                                                 \
    X (blockingCall, unsigned, sleep, (unsigned s), (s))                                                               \
    X (blockingCall, int, sched_yield, (), ())                                                                         \
    X (blockingCall, ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))                                           \
    X (blockingCall, ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))                                    \
    X (blockingCall, ssize_t, pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))                              \
    X (blockingCall, ssize_t, pwrite, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))                       \
    X (blockingCall, ssize_t, readv, (int fd, const iovec* v, int n), (fd, v, n))                                      \
    X (blockingCall, ssize_t, writev, (int fd, const iovec* v, int n), (fd, v, n))                                     \
    X (blockingCall, int, close, (int fd), (fd))                                                                       \
    X (blockingCall, int, fsync, (int fd), (fd))                                                                       \
    X (blockingCall, int, fdatasync, (int fd), (fd))                                                                   \
    X (blockingCall, int, ftruncate, (int fd, off_t n), (fd, n))                                                       \
    X (blockingCall, int, stat, (const char* p, struct stat* s), (p, s))                                               \
    X (blockingCall, int, fstat, (int fd, struct stat* s), (fd, s))                                                    \
    X (blockingCall, int, lstat, (const char* p, struct stat* s), (p, s))                                              \
    X (blockingCall, int, access, (const char* p, int m), (p, m))                                                      \
    X (blockingCall, int, unlink, (const char* p), (p))                                                                \
    X (blockingCall, int, rename, (const char* a, const char* b), (a, b))                                              \
    X (blockingCall, int, mkdir, (const char* p, mode_t m), (p, m))                                                    \
    X (blockingCall, DIR*, opendir, (const char* p), (p))                                                              \
    X (blockingCall, int, poll, (pollfd * f, nfds_t n, int t), (f, n, t))                                              \
    X (blockingCall, int, ppoll, (pollfd * f, nfds_t n, const timespec* t, const sigset_t* s), (f, n, t, s))           \
    X (blockingCall, int, select, (int n, fd_set* r, fd_set* w, fd_set* e, timeval* t), (n, r, w, e, t))               \
    X (blockingCall, int, epoll_wait, (int fd, epoll_event* e, int n, int t), (fd, e, n, t))                           \
    X (blockingCall, int, accept, (int fd, sockaddr* a, socklen_t* l), (fd, a, l))                                     \
    X (blockingCall, int, connect, (int fd, const sockaddr* a, socklen_t l), (fd, a, l))                               \
    X (blockingCall, ssize_t, recv, (int fd, void* b, size_t n, int f), (fd, b, n, f))                                 \
    X (blockingCall, ssize_t, recvfrom, (int fd, void* b, size_t n, int f, sockaddr* a, socklen_t* l),                 \
       (fd, b, n, f, a, l))                                                                                            \
    X (blockingCall, ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))                           \
    X (blockingCall, ssize_t, sendto, (int fd, const void* b, size_t n, int f, const sockaddr* a, socklen_t l),        \
       (fd, b, n, f, a, l))                                                                                            \
    X (blockingCall, void*, mmap, (void* a, size_t n, int p, int f, int fd, off_t o), (a, n, p, f, fd, o))             \
    X (blockingCall, int, munmap, (void* a, size_t n), (a, n))                                                         \
    X (blockingCall, int, madvise, (void* a, size_t n, int f), (a, n, f))                                              \
    X (blockingCall, int, msync, (void* a, size_t n, int f), (a, n, f))                                                \
    X (blockingCall, int, shm_open, (const char* n, int f, mode_t m), (n, f, m))                                       \
    X (blockingCall, int, shm_unlink, (const char* n), (n))                                                            \
    X (blockingCall, FILE*, fopen, (const char* p, const char* m), (p, m))                                             \
    X (blockingCall, FILE*, fdopen, (int fd, const char* m), (fd, m))                                                  \
    X (blockingCall, int, fclose, (FILE * f), (f))                                                                     \
    X (blockingCall, int, fflush, (FILE * f), (f))                                                                     \
    X (blockingCall, size_t, fread, (void* b, size_t s, size_t n, FILE* f), (b, s, n, f))                              \
    X (blockingCall, size_t, fwrite, (const void* b, size_t s, size_t n, FILE* f), (b, s, n, f))                       \
    X (blockingCall, int, fputs, (const char* s, FILE* f), (s, f))                                                     \
    X (blockingCall, int, fputc, (int c, FILE* f), (c, f))                                                             \
    X (blockingCall, int, puts, (const char* s), (s))                                                                  \
    X (blockingCall, int, fgetc, (FILE * f), (f))                                                                      \
    X (blockingCall, int, vfprintf, (FILE * f, const char* m, va_list a), (f, m, a))                                   \
    X (blockingCall, int, vprintf, (const char* m, va_list a), (m, a))                                                 \
    X (blockingCall, int, __vfprintf_chk, (FILE * f, int l, const char* m, va_list a), (f, l, m, a))                   \
    X (blockingCall, int, pthread_create, (pthread_t * t, const pthread_attr_t* a, void* (*f) (void*), void* p),       \
       (t, a, f, p))                                                                                                   \
    X (blockingCall, pid_t, fork, (), ())                                                                              \
    X (blockingCall, int, system, (const char* c), (c))

// Variadic ones, forwarded by hand below.
#define BW_VARIADIC_CALLS(X)                                                                                           \
    X (open)                                                                                                           \
    X (open64)                                                                                                         \
    X (openat)                                                                                                         \
    X (fcntl)                                                                                                          \
    X (ioctl)                                                                                                          \
    X (syscall)                                                                                                        \
    X (fprintf)                                                                                                        \
    X (printf)                                                                                                         \
    X (__fprintf_chk)                                                                                                  \
    X (__printf_chk)

namespace
{
// Built from the same two lists in the same order as kRealNames, so one value indexes both the
// names and realFunctions, and the closing count is the number of entries. A new row in the first
// list needs nothing else; a new variadic name also needs a body written by hand. The enum is
// scoped so that open or read do not clash with the functions of that name.
enum class Real
{
#define BW_ID(kind, ret, name, params, args) name,
#define BW_VARIADIC_ID(name) name,
    BW_FORWARDED_CALLS (BW_ID) BW_VARIADIC_CALLS (BW_VARIADIC_ID) count
#undef BW_ID
#undef BW_VARIADIC_ID
};

// These strings are passed to dlsym, so the names in the lists must be spelled exactly as the C
// library exports them.
const char* const kRealNames[] = {
#define BW_NAME(kind, ret, name, params, args) #name,
#define BW_VARIADIC_NAME(name) #name,
    BW_FORWARDED_CALLS (BW_NAME) BW_VARIADIC_CALLS (BW_VARIADIC_NAME)
#undef BW_NAME
#undef BW_VARIADIC_NAME
};
// resolveAll and interposedFunctions both run up to Real::count and rely on there being a name for
// each value.
static_assert (sizeof (kRealNames) / sizeof (kRealNames[0]) == (size_t) Real::count);

// The next definitions, resolved by a constructor that runs before main and again on demand if
// something calls in even earlier. Plain pointers: a guarded static could itself take a lock.
void* realFunctions[(size_t) Real::count] = {};
std::atomic<bool> resolved{ false };

// RTLD_NEXT searches behind this object; an ordinary lookup could find the replacement itself,
// which would then call itself forever. Running this twice is harmless, since it stores the same
// pointers again.
void resolveAll() noexcept
{
    for (size_t i = 0; i < (size_t) Real::count; ++i)
        realFunctions[i] = dlsym (RTLD_NEXT, kRealNames[i]);
    // Set only after the whole table is filled. A thread that reads true with acquire therefore
    // also sees all the pointers.
    resolved.store (true, std::memory_order_release);
}

// The cast is unchecked, so Fn must match the real signature exactly. BW_FORWARD takes it from the
// row's return type and parameters; the bodies written by hand spell it out.
template <typename Fn> Fn real (Real id) noexcept
{
    if (! resolved.load (std::memory_order_acquire))
        resolveAll();
    return reinterpret_cast<Fn> (realFunctions[(size_t) id]);
}

// Priorities up to 100 are reserved for the implementation, so 101 is the earliest a program may
// use. It runs before constructors with a higher number or none, and thus before ordinary static
// initialisers here.
__attribute__ ((constructor (101))) void prepareWatch()
{
    resolveAll();
    // The first backtrace loads the unwinder (dlopen, malloc): never inside a watched call.
    void* frames[4];
    backtrace (frames, 4);
}
} // namespace

// Some of these are declared twice by the C library's headers (plain and fortified).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wredundant-decls"
extern "C"
{
// Turns a row into a complete function. The usleep row becomes int usleep (useconds_t u), which
// notes a blockingCall named "usleep" and returns the result of the real usleep (u). Noting comes
// first, so a call that waits for long, or fails, is logged all the same.
#define BW_FORWARD(kind, ret, name, params, args)                                                                      \
    ret name params                                                                                                    \
    {                                                                                                                  \
        note (RealtimeViolation::kind, #name, 0);                                                                      \
        return real<ret (*) params> (Real::name) args;                                                                 \
    }
    BW_FORWARDED_CALLS (BW_FORWARD)
#undef BW_FORWARD

    int open (const char* path, int flags, ...)
    {
        note (RealtimeViolation::blockingCall, "open", 0);
        va_list args;
        va_start (args, flags);
        // Without any O_CREAT or O_TMPFILE bit no mode is read and 0 is passed on, which the real
        // function ignores. It is read as an int because that is how it travels through a variadic
        // call.
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
        va_end (args);
        return real<int (*) (const char*, int, ...)> (Real::open) (path, flags, mode);
    }
    int open64 (const char* path, int flags, ...)
    {
        note (RealtimeViolation::blockingCall, "open64", 0);
        va_list args;
        va_start (args, flags);
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
        va_end (args);
        return real<int (*) (const char*, int, ...)> (Real::open64) (path, flags, mode);
    }
    int openat (int dir, const char* path, int flags, ...)
    {
        note (RealtimeViolation::blockingCall, "openat", 0);
        va_list args;
        va_start (args, flags);
        const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
        va_end (args);
        return real<int (*) (int, const char*, int, ...)> (Real::openat) (dir, path, flags, mode);
    }
    // The third argument of fcntl and ioctl is an int or a pointer; passing it on as a pointer-sized
    // word is what the C library does with it.
    int fcntl (int fd, int command, ...)
    {
        // Only the two commands that wait for a file lock count as a lock. Others, F_SETLK
        // included, count as blocking calls.
        note (command == F_SETLKW || command == F_OFD_SETLKW ? RealtimeViolation::lock
                                                             : RealtimeViolation::blockingCall,
              "fcntl", 0);
        va_list args;
        va_start (args, command);
        void* argument = va_arg (args, void*);
        va_end (args);
        return real<int (*) (int, int, ...)> (Real::fcntl) (fd, command, argument);
    }
    int ioctl (int fd, unsigned long request, ...)
    {
        note (RealtimeViolation::blockingCall, "ioctl", 0);
        va_list args;
        va_start (args, request);
        void* argument = va_arg (args, void*);
        va_end (args);
        return real<int (*) (int, unsigned long, ...)> (Real::ioctl) (fd, request, argument);
    }
    long syscall (long number, ...)
    {
        note (RealtimeViolation::blockingCall, "syscall", 0);
        va_list args;
        va_start (args, number);
        // Linux system calls take at most six arguments, and how many this number needs is not
        // known here. Six words are therefore always forwarded, and the kernel ignores those the
        // call does not use.
        long a[6];
        for (auto& v : a)
            v = va_arg (args, long);
        va_end (args);
        return real<long (*) (long, ...)> (Real::syscall) (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
    int fprintf (FILE* f, const char* format, ...)
    {
        note (RealtimeViolation::blockingCall, "fprintf", 0);
        va_list args;
        va_start (args, format);
        // A variadic argument list cannot be passed on directly, so this calls the real vfprintf
        // with the va_list. Calling vfprintf by name would reach its replacement and count the
        // same output twice.
        const int n = real<int (*) (FILE*, const char*, va_list)> (Real::vfprintf) (f, format, args);
        va_end (args);
        return n;
    }
    int printf (const char* format, ...)
    {
        note (RealtimeViolation::blockingCall, "printf", 0);
        va_list args;
        va_start (args, format);
        const int n = real<int (*) (const char*, va_list)> (Real::vprintf) (format, args);
        va_end (args);
        return n;
    }
    int __fprintf_chk (FILE* f, int level, const char* format, ...)
    {
        note (RealtimeViolation::blockingCall, "__fprintf_chk", 0);
        va_list args;
        va_start (args, format);
        // Builds with fortified headers call this in place of fprintf. Forwarding to the checking
        // variant along with the level keeps the library's format checks in force.
        const int n = real<int (*) (FILE*, int, const char*, va_list)> (Real::__vfprintf_chk) (f, level, format, args);
        va_end (args);
        return n;
    }
    int __printf_chk (int level, const char* format, ...)
    {
        note (RealtimeViolation::blockingCall, "__printf_chk", 0);
        va_list args;
        va_start (args, format);
        // The lists have no __vprintf_chk, so the FILE-based variant is used with stdout, where
        // printf writes anyway.
        const int n =
            real<int (*) (FILE*, int, const char*, va_list)> (Real::__vfprintf_chk) (stdout, level, format, args);
        va_end (args);
        return n;
    }
}
#pragma GCC diagnostic pop

// Defined only where the replacements are compiled; watchesLibc tests it to give its answer.
#define BW_WATCHES_LIBC 1
#endif

namespace bw::test
{
// The switch has no default label, so a compiler that warns about unhandled enum values can point
// out a new kind without a name. The question mark covers values outside the enum.
const char* violationName (RealtimeViolation kind) noexcept
{
    switch (kind)
    {
        case RealtimeViolation::allocation:
            return "allocation";
        case RealtimeViolation::deallocation:
            return "free";
        case RealtimeViolation::lock:
            return "lock";
        case RealtimeViolation::wait:
            return "wait";
        case RealtimeViolation::blockingCall:
            return "blocking call";
    }
    return "?";
}

// Remembers the thread's counters and then arms the thread; the getters return differences, so
// nothing is ever reset. Depth and counters are thread-local, so a scope has to be created, read
// and destroyed on the same thread.
RealtimeScope::RealtimeScope() noexcept :
    startAllocations (threadCounts[(int) RealtimeViolation::allocation] +
                      threadCounts[(int) RealtimeViolation::deallocation]),
    startLocks (threadCounts[(int) RealtimeViolation::lock] + threadCounts[(int) RealtimeViolation::wait]),
    startSystemCalls (threadCounts[(int) RealtimeViolation::blockingCall])
{
    ++armedDepth;
}

RealtimeScope::~RealtimeScope()
{
    // Scopes may nest. Leaving an inner one takes the depth from 2 to 1 and the thread stays
    // armed; only the outermost one disarms it.
    --armedDepth;
}

// Allocations and releases are added up, so one new and its matching delete inside the scope give
// 2.
size_t RealtimeScope::allocations() const noexcept
{
    return threadCounts[(int) RealtimeViolation::allocation] + threadCounts[(int) RealtimeViolation::deallocation] -
           startAllocations;
}

// Locks and waits share this number. A trylock counts even when it does not get the lock, because
// it is noted before the call is made.
size_t RealtimeScope::locks() const noexcept
{
    return threadCounts[(int) RealtimeViolation::lock] + threadCounts[(int) RealtimeViolation::wait] - startLocks;
}

// Holds blocking calls only. A sem_wait or pthread_join appears in locks() instead, as both are
// listed as waits.
size_t RealtimeScope::systemCalls() const noexcept
{
    return threadCounts[(int) RealtimeViolation::blockingCall] - startSystemCalls;
}

namespace realtime
{
// Covers all threads since the start or the last clearRecordedEvents, not just the calling one.
size_t violationCount() noexcept
{
    return violationsSeen.load (std::memory_order_acquire);
}

// Returns a copy taken while the log is held, so other threads cannot change it halfway. Call it
// on a thread that is not armed: the vector allocates while logBusy is set, and on an armed thread
// that allocation would reach record and wait forever for the flag this thread holds.
std::vector<RealtimeEvent> recordedEvents()
{
    while (logBusy.test_and_set (std::memory_order_acquire))
        ;
    std::vector<RealtimeEvent> events (eventLog, eventLog + eventsRecorded);
    logBusy.clear (std::memory_order_release);
    return events;
}

void clearRecordedEvents() noexcept
{
    while (logBusy.test_and_set (std::memory_order_acquire))
        ;
    // The entries themselves stay in place but are no longer reached, since searching and copying
    // stop at eventsRecorded. The per-thread counters are left alone, so scopes that are open keep
    // their correct differences. A thread that has counted a violation but not yet logged it can
    // still add its event after the clear.
    eventsRecorded = 0;
    violationsSeen.store (0, std::memory_order_relaxed);
    logBusy.clear (std::memory_order_release);
}

// Marks or unmarks the calling thread only; it does not arm it.
void setAudioThread (bool isAudioThread) noexcept
{
    onAudioThread = isAudioThread;
}
bool isAudioThread() noexcept
{
    return onAudioThread;
}

// Gives the names as the linker sees them, so the operators appear mangled: _Znwm is operator new
// (size_t) and _ZdaPvm is operator delete[] with a size. The m stands for unsigned long, so the
// list fits platforms where size_t is that type. A heap function replaced above has to be added
// here by hand.
std::vector<const char*> interposedFunctions()
{
#ifdef BW_SANITIZED
    // Nothing is replaced under a sanitizer, so there is nothing to list.
    return {};
#else
    std::vector<const char*> names{ "malloc",
                                    "calloc",
                                    "realloc",
                                    "reallocarray",
                                    "free",
                                    "memalign",
                                    "aligned_alloc",
                                    "posix_memalign",
                                    "valloc",
                                    "pvalloc",
                                    "_Znwm",
                                    "_Znam",
                                    "_ZnwmRKSt9nothrow_t",
                                    "_ZnamRKSt9nothrow_t",
                                    "_ZnwmSt11align_val_t",
                                    "_ZnamSt11align_val_t",
                                    "_ZnwmSt11align_val_tRKSt9nothrow_t",
                                    "_ZnamSt11align_val_tRKSt9nothrow_t",
                                    "_ZdlPv",
                                    "_ZdaPv",
                                    "_ZdlPvm",
                                    "_ZdaPvm",
                                    "_ZdlPvRKSt9nothrow_t",
                                    "_ZdaPvRKSt9nothrow_t",
                                    "_ZdlPvSt11align_val_t",
                                    "_ZdaPvSt11align_val_t",
                                    "_ZdlPvmSt11align_val_t",
                                    "_ZdaPvmSt11align_val_t",
                                    "_ZdlPvSt11align_val_tRKSt9nothrow_t",
                                    "_ZdaPvSt11align_val_tRKSt9nothrow_t" };
    // Appends the forwarded and variadic functions from the shared lists, so these need no upkeep
    // here.
    names.insert (names.end(), kRealNames, kRealNames + (size_t) Real::count);
    return names;
#endif
}
} // namespace realtime

// Lets a test find out whether a count of zero locks or system calls means anything in this build.
bool watchesLibc() noexcept
{
#ifdef BW_WATCHES_LIBC
    return true;
#else
    return false;
#endif
}

// Tests BW_SANITIZED directly. The heap and library replacements sit in blocks with the same
// condition, so at present both functions give the same answer.
bool watchesHeap() noexcept
{
#ifdef BW_SANITIZED
    return false;
#else
    return true;
#endif
}
} // namespace bw::test
