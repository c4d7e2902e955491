/*
 * Lets SIGINT and SIGTERM set a flag that ordinary code polls.
 */
#include "tools/render/Interrupt.h"

#include <csignal>

namespace bw::render
{
namespace
{
volatile std::sig_atomic_t requested = 0;

void onSignal (int)
{
    requested = 1;
}
} // namespace

void installInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // The reset is per signal: a SIGTERM after one SIGINT still only sets the flag.
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool interruptRequested() noexcept
{
    return requested != 0;
}
} // namespace bw::render
