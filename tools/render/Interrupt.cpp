#include "tools/render/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace bw::render
{
namespace
{
// A run creates one temporary file per stem (at most 64) and about a dozen others. Slots are never
// reused, so a handler on another thread never reads a path while it is being written.
constexpr int kMaxTemporaryFiles = 256;

char temporaryPaths[kMaxTemporaryFiles][PATH_MAX];
std::atomic<bool> registered[kMaxTemporaryFiles];
std::atomic<int> slotsTaken{ 0 };

volatile std::sig_atomic_t requested = 0;
std::atomic<int> uninterrupted{ 0 };

static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "read from signal handlers");

const int kEndingSignals[] = { SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                               SIGXCPU, SIGXFSZ, SIGIO,   SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT };
const int kCrashSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS };

// A stack of its own for the crash handler, so that it also runs when the stack has overflowed.
alignas (16) char alternateStack[65536];

void removeTemporaryFiles() noexcept
{
    const int taken = std::min (slotsTaken.load(), kMaxTemporaryFiles);
    for (int i = 0; i < taken; ++i)
        if (registered[i].load (std::memory_order_acquire))
            unlink (temporaryPaths[i]);
}

// Dies of the signal as if no handler had been there, so the caller (a shell, a script) sees why.
[[noreturn]] void endBy (int signalNumber) noexcept
{
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset (&standard.sa_mask);
    sigaction (signalNumber, &standard, nullptr);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, signalNumber);
    sigprocmask (SIG_UNBLOCK, &only, nullptr);
    raise (signalNumber);
    _exit (128 + signalNumber); // a signal whose default is to be ignored
}

void onEnding (int signalNumber)
{
    if (requested == 0 || uninterrupted.load() > 0)
    {
        requested = signalNumber;
        return;
    }
    // Asked again while the run stops: the user wants it gone now.
    removeTemporaryFiles();
    endBy (signalNumber);
}

void onCrash (int signalNumber)
{
    removeTemporaryFiles();
    endBy (signalNumber);
}

void install (int signalNumber, void (*handler) (int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset (&action.sa_mask);
    sigaction (signalNumber, &action, nullptr);
}
} // namespace

void installInterruptHandler()
{
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    sigaltstack (&stack, nullptr);

    // SA_RESTART: a signal that only asks the run to stop must not fail a write under way.
    for (const int s : kEndingSignals)
        install (s, onEnding, SA_RESTART);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        install (s, onEnding, SA_RESTART);
    for (const int s : kCrashSignals)
        install (s, onCrash, SA_ONSTACK);
}

bool interruptRequested() noexcept
{
    return requested != 0;
}

int registerTemporaryFile (const char* path) noexcept
{
    const auto length = std::strlen (path);
    if (length >= PATH_MAX)
        return -1;
    const int slot = slotsTaken.fetch_add (1);
    if (slot >= kMaxTemporaryFiles)
        return -1;
    std::memcpy (temporaryPaths[slot], path, length + 1);
    registered[slot].store (true, std::memory_order_release);
    return slot;
}

void releaseTemporaryFile (int slot) noexcept
{
    if (slot >= 0 && slot < kMaxTemporaryFiles)
        registered[slot].store (false, std::memory_order_release);
}

UninterruptedSection::UninterruptedSection() noexcept
{
    ++uninterrupted;
}

UninterruptedSection::~UninterruptedSection()
{
    --uninterrupted;
}
} // namespace bw::render
