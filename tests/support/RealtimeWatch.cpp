#include "tests/support/RealtimeWatch.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
thread_local bool watching = false;
thread_local size_t allocationCount = 0;
thread_local size_t lockCalls = 0;
thread_local size_t systemCallCount = 0;

inline void noteAllocation() noexcept
{
    if (watching)
        ++allocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BW_SANITIZED 1
#endif
#endif

#ifndef BW_SANITIZED
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

namespace
{
// The real functions. They are resolved by a constructor that runs before main, and again on
// demand if something calls in even earlier; plain pointers, because a guarded static could
// itself take a lock and recurse into these wrappers.
template <typename Fn>
void lookUp (Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

struct Real
{
    int (*mutexLock) (pthread_mutex_t*);
    int (*mutexTryLock) (pthread_mutex_t*);
    int (*rdLock) (pthread_rwlock_t*);
    int (*wrLock) (pthread_rwlock_t*);
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*);
    int (*condTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
    int (*semWait) (sem_t*);
    int (*nanoSleep) (const timespec*, timespec*);
    int (*clockNanoSleep) (clockid_t, int, const timespec*, timespec*);
    int (*uSleep) (useconds_t);
    int (*schedYield)();
    ssize_t (*readFn) (int, void*, size_t);
    ssize_t (*writeFn) (int, const void*, size_t);
    int (*closeFn) (int);
    int (*openFn) (const char*, int, ...);
    long (*syscallFn) (long, ...);
};

Real realFunctions {};
bool resolved = false;

void resolveAll()
{
    auto& r = realFunctions;
    lookUp (r.mutexLock, "pthread_mutex_lock");
    lookUp (r.mutexTryLock, "pthread_mutex_trylock");
    lookUp (r.rdLock, "pthread_rwlock_rdlock");
    lookUp (r.wrLock, "pthread_rwlock_wrlock");
    lookUp (r.condWait, "pthread_cond_wait");
    lookUp (r.condTimedWait, "pthread_cond_timedwait");
    lookUp (r.semWait, "sem_wait");
    lookUp (r.nanoSleep, "nanosleep");
    lookUp (r.clockNanoSleep, "clock_nanosleep");
    lookUp (r.uSleep, "usleep");
    lookUp (r.schedYield, "sched_yield");
    lookUp (r.readFn, "read");
    lookUp (r.writeFn, "write");
    lookUp (r.closeFn, "close");
    lookUp (r.openFn, "open");
    lookUp (r.syscallFn, "syscall");
    resolved = true;
}

__attribute__ ((constructor (101))) void resolveBeforeMain()
{
    resolveAll();
}

inline const Real& real()
{
    if (! resolved)
        resolveAll();
    return realFunctions;
}

inline void noteLock() noexcept
{
    if (watching)
        ++lockCalls;
}

inline void noteSystemCall() noexcept
{
    if (watching)
        ++systemCallCount;
}
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    return real().mutexLock (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    return real().mutexTryLock (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    return real().rdLock (l);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    return real().wrLock (l);
}
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    noteLock();
    return real().condWait (c, m);
}
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
{
    noteLock();
    return real().condTimedWait (c, m, t);
}
int sem_wait (sem_t* s)
{
    noteLock();
    return real().semWait (s);
}
int nanosleep (const timespec* a, timespec* b)
{
    noteSystemCall();
    return real().nanoSleep (a, b);
}
int clock_nanosleep (clockid_t c, int f, const timespec* a, timespec* b)
{
    noteSystemCall();
    return real().clockNanoSleep (c, f, a, b);
}
int usleep (useconds_t u)
{
    noteSystemCall();
    return real().uSleep (u);
}
int sched_yield()
{
    noteSystemCall();
    return real().schedYield();
}
ssize_t read (int fd, void* buffer, size_t n)
{
    noteSystemCall();
    return real().readFn (fd, buffer, n);
}
ssize_t write (int fd, const void* buffer, size_t n)
{
    noteSystemCall();
    return real().writeFn (fd, buffer, n);
}
int close (int fd)
{
    noteSystemCall();
    return real().closeFn (fd);
}
int open (const char* path, int flags, ...)
{
    noteSystemCall();
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0)
    {
        va_list args;
        va_start (args, flags);
        mode = (mode_t) va_arg (args, int);
        va_end (args);
    }
    return real().openFn (path, flags, mode);
}
long syscall (long number, ...)
{
    noteSystemCall();
    va_list args;
    va_start (args, number);
    long a[6];
    for (auto& v : a)
        v = va_arg (args, long);
    va_end (args);
    return real().syscallFn (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}

#define BW_WATCHES_LIBC 1
#define BW_NEW_COUNTED_IN_MALLOC 1
#endif

namespace bw::test
{
RealtimeScope::RealtimeScope() noexcept :
    startAllocations (allocationCount), startLocks (lockCalls), startSystemCalls (systemCallCount), wasActive (watching)
{
    watching = true;
}

RealtimeScope::~RealtimeScope()
{
    watching = wasActive;
}

size_t RealtimeScope::allocations() const noexcept { return allocationCount - startAllocations; }
size_t RealtimeScope::locks() const noexcept { return lockCalls - startLocks; }
size_t RealtimeScope::systemCalls() const noexcept { return systemCallCount - startSystemCalls; }

bool watchesLibc() noexcept
{
#ifdef BW_WATCHES_LIBC
    return true;
#else
    return false;
#endif
}

bool watchesHeap() noexcept
{
#ifdef BW_SANITIZED
    return false;
#else
    return true;
#endif
}
} // namespace bw::test

// Sanitizer runtimes bring their own operator new/delete; the watch is then off.
#ifndef BW_SANITIZED
namespace
{
[[maybe_unused]] void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    if (posix_memalign (&p, (std::size_t) alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

#ifdef BW_NEW_COUNTED_IN_MALLOC
#define BW_NEW_BODY(size) \
    if (void* p = std::malloc ((size) == 0 ? 1 : (size))) \
        return p; \
    throw std::bad_alloc();
#else
#define BW_NEW_BODY(size) return allocateOrThrow (size);
#endif

void* operator new (std::size_t size) { BW_NEW_BODY (size) }
void* operator new[] (std::size_t size) { BW_NEW_BODY (size) }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        BW_NEW_BODY (size)
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        BW_NEW_BODY (size)
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
