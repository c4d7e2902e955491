#include "bus/DiagLog.h"

#include "common/EscapedText.h"
#include "common/ReadFrom.h"
#include "common/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace bw::DiagLog
{
namespace
{
using Clock = std::chrono::steady_clock;

// Appends share the file lock, and a cut takes it alone only to copy the last lines and rename
// the file (a rename can take a few milliseconds on a journalling file system), so our own
// processes hardly ever wait on it for long. But any process that can read the log can lock it
// and keep it locked: after kLockWait in all a line is dropped, so that a constructor or a timer
// never waits on a stranger. The first call of a process, which may cut the log, waits longer for
// the appenders of other processes to let go (on a busy machine one of them may be descheduled
// while it holds the lock), kFirstCallWait in all: its cut takes the locks within that budget but
// leaves kLockWait of it to the line; a cut that does not get them is left to a later process.
constexpr auto kLockWait = std::chrono::milliseconds (10);
constexpr auto kGateWait = std::chrono::milliseconds (1);
constexpr auto kFirstCallWait = std::chrono::milliseconds (100);
constexpr int kLockTries = 8;

juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool checkedThisProcess = false; // guarded by logLock

// The log is written only when it is a regular file of this user that its owner may write: not a
// FIFO (opening one for writing blocks until a reader comes), not a device, not another user's
// file. The owner's write bit is checked too, so that a process running as root, which could
// write anyway, also leaves a log alone that was made read-only.
bool isOwnWritableFile (const struct stat& info) noexcept
{
    return S_ISREG (info.st_mode) && info.st_uid == geteuid() && (info.st_mode & S_IWUSR) != 0;
}

// The folder of the log, opened once per call so that the file is opened, checked and replaced
// relative to the same folder even if its path is changed meanwhile. The path may lead through
// links the user made, but the folder must be this user's: in a folder of someone else (a planted
// link to one included) the files are theirs to swap, whoever owns them.
int openLogFolder (const juce::File& folder)
{
    const int fd = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
    {
        close (fd);
        return -1;
    }
    return fd;
}

// The open file is still the one the folder names (not replaced, and not by a link).
bool stillNamed (int fd, int folder, const char* name)
{
    struct stat open = {}, named = {};
    return fstat (fd, &open) == 0 && fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Lock
{
    held,
    unsupported, // some network file systems
    busy
};

// flock has no timeout, so the lock (LOCK_SH or LOCK_EX) is tried without blocking, with short
// pauses, until the deadline has passed and it was tried kLockTries times: on a machine so busy
// that one pause lasts the whole wait, a lock free again meanwhile is still found.
Lock lockBefore (WaitClock& clock, int fd, int operation, Clock::time_point deadline)
{
    auto pause = std::chrono::microseconds (20);
    for (int tries = 1;; ++tries)
    {
        if (flock (fd, operation | LOCK_NB) == 0)
            return Lock::held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Lock::unsupported;
        const auto now = clock.now();
        if (now >= deadline && tries >= kLockTries)
            return Lock::busy;
        clock.pause (now < deadline ? std::min<Clock::duration> (pause, deadline - now) : pause);
        pause = std::min (pause * 2, std::chrono::microseconds (200));
    }
}

// The waits of one call: each lock is waited for at most its own time, and all of them together
// no longer than the call's budget.
struct Waits
{
    WaitClock& clock;
    Clock::time_point end;

    // reserve: what must be left of the budget for what comes after this lock.
    Lock lock (int fd, int operation, Clock::duration wait, Clock::duration reserve = {}) const
    {
        return lockBefore (clock, fd, operation, std::min (clock.now() + wait, end - reserve));
    }
};

// Opens the log for fd-relative use: never through a link at its name (O_NOFOLLOW), never waiting
// on a FIFO (O_NONBLOCK), and only when it is a file we may write. -1 otherwise.
int openLog (int folder, const char* name, int flags)
{
    const int fd = openat (folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (fstat (fd, &info) != 0 || ! isOwnWritableFile (info))
    {
        close (fd);
        return -1;
    }
    return fd;
}

// Several processes append to the log. Lines never interleave, as each is a single write to a
// file opened for appending; so appends only share the flock on the file among themselves, and
// the truncation takes it exclusively, so that a truncating process never drops a line that
// another one appends meanwhile. (Builds that took it exclusively for appends as well are still
// shut out by, and shut out, a truncation.) The truncation replaces the file, so an appender that
// opened the old file before the rename notices after taking the lock and reopens.
//
// Shared holders come and go all the time while several processes write, so the truncation
// would rarely find the file lock free. It first takes the flock on the folder exclusively, and
// an appender passes that gate (a shared flock taken and given back at once) before it locks the
// file: while a truncation is under way, no new appender gets in. The gate only serves this
// fairness; an appender that finds it closed for kGateWait goes on to the file lock.
void passGate (const Waits& waits, int folder)
{
    if (waits.lock (folder, LOCK_SH, kGateWait) == Lock::held)
        flock (folder, LOCK_UN);
}

void appendLine (const Waits& waits, int folder, const char* name, const juce::String& line)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int fd = openLog (folder, name, O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0)
            return;
        passGate (waits, folder);
        // Where locks are not available the line is still worth more than the guarantee, so it
        // is appended unlocked, as a single write.
        const auto lock = waits.lock (fd, LOCK_SH, kLockWait);
        if (lock == Lock::unsupported || (lock == Lock::held && stillNamed (fd, folder, name)))
        {
            [[maybe_unused]] const auto written = ::write (fd, line.toRawUTF8(), line.getNumBytesAsUTF8());
            close (fd); // also releases the lock
            return;
        }
        close (fd);
        if (lock == Lock::busy)
            return;
    }
}

// A new hidden file beside the log for its cut version, created exclusively and never through a
// link (a name planted there only makes it try another), readable only by this user.
int createTemporary (int folder, const char* name, juce::String& tempName)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        tempName =
            juce::String (".") + name + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        const int fd =
            openat (folder, tempName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void truncateIfLarge (const Waits& waits, int folder, const char* name)
{
    // Opened for writing although only read: a log we could not write is never replaced.
    const int fd = openLog (folder, name, O_RDWR);
    if (fd < 0)
        return;
    struct stat info = {};
    if (fstat (fd, &info) != 0 || info.st_size <= kTruncateAboveBytes)
    {
        close (fd);
        return;
    }
    // Only the tail as the fstat found it: while other processes keep appending, reading to the
    // end could go on as long as they do. What they append meanwhile is copied under the lock.
    const auto start = (off_t) (info.st_size - kKeepTailBytes);
    juce::MemoryBlock tail;
    if (! readFrom (fd, start, tail, (size_t) kKeepTailBytes) || tail.getSize() == 0)
    {
        close (fd);
        return;
    }
    const auto readEnd = start + (off_t) tail.getSize();
    const auto* data = static_cast<const char*> (tail.getData());
    const auto* feed = static_cast<const char*> (std::memchr (data, '\n', tail.getSize()));
    const size_t keepFrom = feed != nullptr ? (size_t) (feed - data) + 1 : 0;

    juce::String tempName;
    const int temp = createTemporary (folder, name, tempName);
    if (temp < 0)
    {
        close (fd);
        return;
    }
    bool ok = writeAll (temp, kTruncationMarker, std::strlen (kTruncationMarker)) &&
              writeAll (temp, data + keepFrom, tail.getSize() - keepFrom);

    // The gate and the lock are taken only now, to add what was appended since the tail was read
    // and to rename: other processes wait for that, not for a quarter mebibyte read and written
    // on top. Under the lock the file must still be the one named, since another process may
    // have cut it meanwhile. Without lock support the file is still cut, as it would be without
    // any locking, so that it stays bounded; while another process holds the lock it is left for
    // a later one.
    const bool gateClosed = ok && waits.lock (folder, LOCK_EX, kFirstCallWait, kLockWait) == Lock::held;
    if (ok)
    {
        juce::MemoryBlock appended;
        ok = waits.lock (fd, LOCK_EX, kFirstCallWait, kLockWait) != Lock::busy && stillNamed (fd, folder, name) &&
             readFrom (fd, readEnd, appended) &&
             writeAll (temp, static_cast<const char*> (appended.getData()), appended.getSize());
    }
    ok = close (temp) == 0 && ok;
    if (! ok || renameat (folder, tempName.toRawUTF8(), folder, name) != 0)
        unlinkat (folder, tempName.toRawUTF8(), 0);
    close (fd); // also releases the lock
    if (gateClosed)
        flock (folder, LOCK_UN);
}

} // namespace

juce::File logFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Logs")
        .getChildFile ("Kolvane")
        .getChildFile ("Bandwarden.log");
}

juce::String formatLine (const juce::String& message, juce::int64 epochMs, int pid)
{
    const auto seconds = (time_t) (epochMs / 1000);
    struct tm local = {};
    localtime_r (&seconds, &local);
    char stamp[32];
    std::strftime (stamp, sizeof (stamp), "%Y-%m-%d %H:%M:%S", &local);
    return juce::String (stamp) + "." + juce::String ((int) (epochMs % 1000)).paddedLeft ('0', 3) + " [pid " +
           juce::String (pid) + "] " + bw::escapedText (message) + "\n";
}

void write (const juce::String& message)
{
    struct SteadyClock final : WaitClock
    {
        Clock::time_point now() override { return Clock::now(); }
        void pause (Clock::duration duration) override { std::this_thread::sleep_for (duration); }
    } clock;
    write (message, clock);
}

void write (const juce::String& message, WaitClock& clock)
{
    const juce::ScopedLock scope (logLock());
    const auto file = logFile();
    const auto name = file.getFileName();

    const bool firstCall = ! checkedThisProcess;
    checkedThisProcess = true;
    if (firstCall)
        file.getParentDirectory().createDirectory();
    const Waits waits{ clock, clock.now() + (firstCall ? kFirstCallWait : kLockWait) };

    const int folder = openLogFolder (file.getParentDirectory());
    if (folder < 0)
        return;
    if (firstCall)
        truncateIfLarge (waits, folder, name.toRawUTF8());

    struct timeval now = {};
    gettimeofday (&now, nullptr);
    const auto epochMs = (juce::int64) now.tv_sec * 1000 + now.tv_usec / 1000;
    appendLine (waits, folder, name.toRawUTF8(), formatLine (message, epochMs, (int) getpid()));
    close (folder);
}
} // namespace bw::DiagLog
