#include "tools/render/BusName.h"

#include "tools/render/Interrupt.h"

#include "bus/SharedBus.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace bw::render
{
BusName::BusName (bool shared)
{
    if (! shared)
    {
        // "/bw-render-" and a pid stay well within the 30 bytes the plug-in accepts.
        privateName = "/bw-render-" + std::to_string (getpid());
        setenv ("KLVN_BW_BUS", privateName.c_str(), 1);
        // Where shm_unlink looks on Linux; a signal handler can only unlink a path.
        interruptSlot = registerTemporaryFile (("/dev/shm" + privateName).c_str());
    }
    // The product's own rule, so the report names the bus the plug-in really uses.
    busName = bw::shmName();
}

BusName::~BusName()
{
    // A run that failed before all its instances existed still takes the name away.
    removeName();
}

void BusName::removeName()
{
    if (isPrivate() && ! nameRemoved)
        shm_unlink (privateName.c_str());
    nameRemoved = true;
    releaseTemporaryFile (interruptSlot);
    interruptSlot = -1;
}
} // namespace bw::render
