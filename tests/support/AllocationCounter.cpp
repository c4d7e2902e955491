/*
 * Replaces global allocation functions so that an AllocationScope can tell how many allocations
 * its thread has made since the scope began. The replacements call noteAllocation, which raises a
 * thread-local counter while counting is on; releases are not counted. Without a sanitizer the
 * malloc family is replaced too and plain operator new is counted through malloc, while under a
 * sanitizer operator new does its own counting.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
// Only ever grows; scopes work with differences, so none of them has to reset it.
thread_local size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    // malloc may return null for size zero, which would look like a failure here, so one byte is
    // requested instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    // posix_memalign is not replaced in this file, so the aligned forms count themselves in either
    // configuration.
    if (posix_memalign (&p, (std::size_t) alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BW_SANITIZED 1
#endif
#endif

#ifndef BW_SANITIZED
// glibc's own entry points, so the replaced malloc family can forward to them.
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

// operator new below goes through malloc; count it there only once.
#define BW_NEW_COUNTED_IN_MALLOC 1
#endif

namespace bw::test
{
AllocationScope::AllocationScope() noexcept : startCount (allocations), wasActive (counting)
{
    counting = true;
}

AllocationScope::~AllocationScope()
{
    // Restores the earlier state instead of switching off, so an outer scope goes on counting
    // after an inner one ends.
    counting = wasActive;
}

size_t AllocationScope::count() const noexcept
{
    // Allocations made during a nested scope are part of the outer scope's count as well.
    return allocations - startCount;
}

bool countsMalloc() noexcept
{
#ifdef BW_NEW_COUNTED_IN_MALLOC
    return true;
#else
    return false;
#endif
}
} // namespace bw::test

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
    // Turns the bad_alloc thrown inside the macro into the null result this form promises.
    try { BW_NEW_BODY (size) } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { BW_NEW_BODY (size) } catch (...) { return nullptr; }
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
