#pragma once

#include "bus/SharedBus.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::test
{
// A bus object mapped by hand, without SharedBus: sets up what a crashed or foreign process left
// behind, and looks at the bytes that SharedBus wrote. The name should come from uniqueBusName.
// The object is sized (and mapped) to the given number of bytes, the bus layout's by default.
class RawRegion
{
public:
    explicit RawRegion (const std::string& name, size_t sizeBytes = kBusBytes) : length (sizeBytes)
    {
        fd = shm_open (name.c_str(), O_CREAT | O_RDWR, 0600);
        if (fd >= 0 && ftruncate (fd, (off_t) length) == 0)
        {
            void* address = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (address != MAP_FAILED)
                bytes = static_cast<unsigned char*> (address);
        }
    }

    ~RawRegion()
    {
        if (bytes != nullptr)
            munmap (bytes, length);
        if (fd >= 0)
            close (fd);
    }

    RawRegion (const RawRegion&) = delete;
    RawRegion& operator= (const RawRegion&) = delete;

    bool ok() const { return bytes != nullptr; }
    BusHeader& header() { return *reinterpret_cast<BusHeader*> (bytes); }
    BusSlot& slot (int i) { return reinterpret_cast<BusSlot*> (bytes + kBusHeaderBytes)[i]; }
    unsigned char* data() { return bytes; }
    size_t mappedBytes() const { return length; }
    int descriptor() const { return fd; }

    // The object's size and mode now, from fstat (-1 and 0 when that fails).
    long long objectSize() const
    {
        struct stat info = {};
        return fstat (fd, &info) == 0 ? (long long) info.st_size : -1;
    }

    mode_t objectMode() const
    {
        struct stat info = {};
        return fstat (fd, &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // A ready header of this layout: what a running bus looks like to the next opener.
    void markReady (uint32_t version = kBusLayoutVersion, uint32_t slotCount = kBusSlots)
    {
        header().version.store (version);
        header().slotCount.store (slotCount);
        header().state.store (busstate::ready);
    }

private:
    size_t length;
    int fd = -1;
    unsigned char* bytes = nullptr;
};
} // namespace bw::test
