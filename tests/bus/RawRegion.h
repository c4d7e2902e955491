#pragma once

#include "bus/SharedBus.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace bw::test
{
// A bus object mapped by hand, without SharedBus: sets up what a crashed or foreign process left
// behind, and looks at the bytes that SharedBus wrote. The name should come from uniqueBusName.
class RawRegion
{
public:
    explicit RawRegion (const std::string& name)
    {
        fd = shm_open (name.c_str(), O_CREAT | O_RDWR, 0600);
        if (fd >= 0 && ftruncate (fd, (off_t) kBusBytes) == 0)
        {
            void* address = mmap (nullptr, kBusBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (address != MAP_FAILED)
                bytes = static_cast<unsigned char*> (address);
        }
    }

    ~RawRegion()
    {
        if (bytes != nullptr)
            munmap (bytes, kBusBytes);
        if (fd >= 0)
            close (fd);
    }

    RawRegion (const RawRegion&) = delete;
    RawRegion& operator= (const RawRegion&) = delete;

    bool ok() const { return bytes != nullptr; }
    BusHeader& header() { return *reinterpret_cast<BusHeader*> (bytes); }
    BusSlot& slot (int i) { return reinterpret_cast<BusSlot*> (bytes + kBusHeaderBytes)[i]; }
    unsigned char* data() { return bytes; }

private:
    int fd = -1;
    unsigned char* bytes = nullptr;
};
} // namespace bw::test
