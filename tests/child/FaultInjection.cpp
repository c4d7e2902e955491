#include "tests/child/FaultInjection.h"

#include "bus/SharedBus.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace bw::test
{
namespace
{
std::atomic<Fault> armed{ Fault::none };

// One-shot: the first matching call after arming takes the fault and disarms it.
bool take (Fault fault)
{
    auto expected = fault;
    return armed.compare_exchange_strong (expected, Fault::none);
}

} // namespace

void armFault (Fault fault)
{
    armed.store (fault);
}

bool faultFromName (const char* name, Fault& fault)
{
    static const struct
    {
        const char* name;
        Fault fault;
    } kFaults[] = { { "ftruncate-fails", Fault::ftruncateFails },
                    { "ftruncate-does-nothing", Fault::ftruncateDoesNothing },
                    { "fstat-fails", Fault::fstatFails },
                    { "mmap-fails", Fault::mmapFails } };
    for (const auto& row : kFaults)
        if (std::strcmp (row.name, name) == 0)
        {
            fault = row.fault;
            return true;
        }
    return false;
}
} // namespace bw::test

using bw::test::Fault;

// Definitions in the executable win over libc's for every call from the statically linked
// product code. Both the plain and the 64-bit names are covered, whichever the headers pick. The
// real calls go straight to the kernel (x86_64 Linux), so nothing here depends on the dynamic
// loader, which itself maps memory.
extern "C"
{
    int ftruncate (int fd, off_t length) noexcept
    {
        if (bw::test::take (Fault::ftruncateFails))
        {
            errno = EPERM;
            return -1;
        }
        if (bw::test::take (Fault::ftruncateDoesNothing))
            return 0;
        return (int) syscall (SYS_ftruncate, fd, length);
    }

    int ftruncate64 (int fd, off_t length) noexcept
    {
        return ftruncate (fd, length);
    }

    int fstat (int fd, struct stat* info) noexcept
    {
        if (bw::test::take (Fault::fstatFails))
        {
            errno = EIO;
            return -1;
        }
        return (int) syscall (SYS_fstat, fd, info);
    }

    int fstat64 (int fd, struct stat64* info) noexcept
    {
        static_assert (sizeof (struct stat64) == sizeof (struct stat));
        return fstat (fd, reinterpret_cast<struct stat*> (info));
    }

    void* mmap (void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        if (length == bw::kBusBytes && (flags & MAP_SHARED) != 0 && bw::test::take (Fault::mmapFails))
        {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        return reinterpret_cast<void*> (syscall (SYS_mmap, address, length, protection, flags, fd, offset));
    }

    void* mmap64 (void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
    {
        return mmap (address, length, protection, flags, fd, offset);
    }
}
