#include "bus/DiagLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace bw::DiagLog
{
namespace
{
juce::CriticalSection& logLock()
{
    static juce::CriticalSection lock;
    return lock;
}

bool checkedThisProcess = false; // guarded by logLock

bool sameFile (int fd, const char* path)
{
    struct stat open {}, named {};
    return fstat (fd, &open) == 0 && stat (path, &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

bool lockExclusive (int fd)
{
    for (;;)
    {
        if (flock (fd, LOCK_EX) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Several processes append to the log. Every append and the truncation hold an exclusive flock
// on the file, so a truncating process never drops a line that another one appends meanwhile.
// The truncation replaces the file, so an appender that opened the old file before the rename
// notices after taking the lock and reopens.
void appendLine (const juce::File& file, const juce::String& line)
{
    const auto path = file.getFullPathName();
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const int fd = open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        // Where locks are not available (some network file systems) the line is still worth
        // more than the guarantee, so it is appended unlocked, as a single write.
        const bool locked = lockExclusive (fd);
        if (! locked || sameFile (fd, path.toRawUTF8()))
        {
            const auto* bytes = line.toRawUTF8();
            [[maybe_unused]] const auto written = ::write (fd, bytes, line.getNumBytesAsUTF8());
            close (fd); // also releases the lock
            return;
        }
        close (fd);
    }
}

void truncateIfLarge (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The size is checked again under the lock: another process may have cut the file (and
    // replaced it) between the caller's check and this point. Without lock support the file is
    // still cut, as it would be without any locking, so that it stays bounded.
    [[maybe_unused]] const bool locked = lockExclusive (fd);
    struct stat info {};
    if (fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size <= kTruncateAboveBytes || ! sameFile (fd, path.toRawUTF8()))
    {
        close (fd);
        return;
    }

    // Read to the end, not just kKeepTailBytes: a writer that does not take the lock (an older
    // build) may still have appended since the fstat.
    const auto start = (off_t) (info.st_size - kKeepTailBytes);
    juce::MemoryBlock tail ((size_t) kKeepTailBytes);
    size_t got = 0;
    for (;;)
    {
        if (got == tail.getSize())
            tail.setSize (tail.getSize() + 65536);
        const auto n = pread (fd, static_cast<char*> (tail.getData()) + got, tail.getSize() - got, start + (off_t) got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            got = 0;
            break;
        }
        if (n == 0)
            break;
        got += (size_t) n;
    }
    if (got == 0)
    {
        close (fd);
        return;
    }
    tail.setSize (got);

    const auto* data = static_cast<const char*> (tail.getData());
    size_t keepFrom = 0;
    for (size_t i = 0; i < got; ++i)
        if (data[i] == '\n')
        {
            keepFrom = i + 1;
            break;
        }

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    bool ok = false;
    {
        juce::FileOutputStream out (temp.getFile(), 8192);
        if (out.openedOk())
        {
            out.write (kTruncationMarker, std::strlen (kTruncationMarker));
            out.write (data + keepFrom, got - keepFrom);
            out.flush();
            ok = out.getStatus().wasOk();
        }
    }
    if (ok)
        temp.overwriteTargetFileWithTemporary();
    close (fd);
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
    struct tm local {};
    localtime_r (&seconds, &local);
    char stamp[32];
    std::strftime (stamp, sizeof (stamp), "%Y-%m-%d %H:%M:%S", &local);
    return juce::String (stamp) + "." + juce::String ((int) (epochMs % 1000)).paddedLeft ('0', 3) + " [pid "
           + juce::String (pid) + "] " + message + "\n";
}

void write (const juce::String& message)
{
    const juce::ScopedLock scope (logLock());
    const auto file = logFile();

    if (! checkedThisProcess)
    {
        checkedThisProcess = true;
        file.getParentDirectory().createDirectory();
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && file.getSize() > kTruncateAboveBytes)
            truncateIfLarge (file);
    }

    struct timeval now {};
    gettimeofday (&now, nullptr);
    const auto epochMs = (juce::int64) now.tv_sec * 1000 + now.tv_usec / 1000;
    appendLine (file, formatLine (message, epochMs, (int) getpid()));
}
} // namespace bw::DiagLog
