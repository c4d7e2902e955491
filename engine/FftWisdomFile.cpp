#include "engine/FftWisdomFile.h"

#include "common/ReadFrom.h"
#include "common/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::fftwisdom
{
namespace
{
constexpr const char* kMagicLine = "Bandwarden FFT wisdom 1";

struct Location
{
    std::string folder, name;
};

Location split (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr (0, slash), path.substr (slash + 1) };
}

// Every missing folder on the way, readable only by this user. Folders that exist are left as
// they are; whether the last one will do is for openOwnFolder to say.
void createFolders (const std::string& folder)
{
    for (size_t at = folder.find ('/', 1); at != std::string::npos; at = folder.find ('/', at + 1))
        mkdir (folder.substr (0, at).c_str(), 0700);
    mkdir (folder.c_str(), 0700);
}

// The folder of the file, opened once, so that the file is opened, checked and replaced relative
// to the same folder even if its path changes meanwhile. The path may lead through links the
// user made, but the folder must be this user's: in someone else's folder the files are theirs to
// swap. -1 with errno ENOENT when it does not exist.
int openOwnFolder (const std::string& folder)
{
    const int fd = open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (fstat (fd, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
    {
        close (fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Takes the next line (without its '\n') from text at pos; false when there is none.
bool nextLine (const std::string& text, size_t& pos, std::string& line)
{
    const auto end = text.find ('\n', pos);
    if (end == std::string::npos || end - pos > 512)
        return false;
    line = text.substr (pos, end - pos);
    pos = end + 1;
    return true;
}

bool startsWith (const std::string& text, const char* prefix, std::string& rest)
{
    const size_t n = std::strlen (prefix);
    if (text.compare (0, n, prefix) != 0)
        return false;
    rest = text.substr (n);
    return true;
}

bool parseDecimal (const std::string& text, size_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (size_t) (c - '0');
    }
    return true;
}

std::string hex16 (unsigned long long value)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", value);
    return text;
}

ReadResult parse (const std::string& file, const std::string& key, std::string& wisdom)
{
    size_t pos = 0;
    std::string line, value;
    if (! nextLine (file, pos, line) || line != kMagicLine)
        return ReadResult::damaged;
    if (! nextLine (file, pos, line) || ! startsWith (line, "for: ", value))
        return ReadResult::damaged;
    const bool sameKey = value == key;
    size_t length = 0;
    if (! nextLine (file, pos, line) || ! startsWith (line, "bytes: ", value) || ! parseDecimal (value, length))
        return ReadResult::damaged;
    std::string sum;
    if (! nextLine (file, pos, line) || ! startsWith (line, "fnv1a64: ", sum) || sum.size() != 16)
        return ReadResult::damaged;
    if (! nextLine (file, pos, line) || ! line.empty())
        return ReadResult::damaged;
    if (file.size() - pos != length)
        return ReadResult::damaged;
    std::string text = file.substr (pos);
    // FFTW reads its wisdom as a C string.
    if (text.find ('\0') != std::string::npos || hex16 (checksum (text)) != sum)
        return ReadResult::damaged;
    if (! sameKey)
        return ReadResult::otherKey;
    wisdom = std::move (text);
    return ReadResult::read;
}

// A new hidden file beside the wisdom, created exclusively and never through a link (a name
// planted there only makes it try another), readable only by this user.
int createTemporary (int folder, const std::string& name, std::string& tempName)
{
    for (unsigned attempt = 0; attempt < 8; ++attempt)
    {
        struct timespec now = {};
        clock_gettime (CLOCK_REALTIME, &now);
        char suffix[64];
        std::snprintf (suffix, sizeof (suffix), ".%d.%lx.%u", (int) getpid(),
                       (unsigned long) now.tv_nsec ^ (unsigned long) now.tv_sec, attempt);
        tempName = "." + name + suffix;
        const int fd = openat (folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

const char* describe (ReadResult result) noexcept
{
    switch (result)
    {
        case ReadResult::read:
            return "read";
        case ReadResult::missing:
            return "missing";
        case ReadResult::unsafeFolder:
            return "folder not the user's";
        case ReadResult::notOwnFile:
            return "not a regular file of the user";
        case ReadResult::tooLarge:
            return "too large";
        case ReadResult::damaged:
            return "damaged";
        case ReadResult::otherKey:
            return "for another FFTW or processor";
        case ReadResult::unreadable:
            return "unreadable";
    }
    return "?";
}

unsigned long long checksum (const std::string& text) noexcept
{
    unsigned long long hash = 14695981039346656037ull;
    for (const char c : text)
    {
        hash ^= (unsigned char) c;
        hash *= 1099511628211ull;
    }
    return hash;
}

ReadResult read (const std::string& path, const std::string& key, std::string& wisdom)
{
    wisdom.clear();
    const auto where = split (path);
    const int folder = openOwnFolder (where.folder);
    if (folder < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::unsafeFolder;
    const int fd = openat (folder, where.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    close (folder);
    if (fd < 0)
        return openError == ENOENT  ? ReadResult::missing
               : openError == ELOOP ? ReadResult::notOwnFile
                                    : ReadResult::unreadable;

    struct stat info = {};
    ReadResult result = ReadResult::read;
    std::string file;
    if (fstat (fd, &info) != 0)
        result = ReadResult::unreadable;
    else if (! S_ISREG (info.st_mode) || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        result = ReadResult::notOwnFile;
    else if ((size_t) info.st_size > kMaxFileBytes)
        result = ReadResult::tooLarge;
    // One byte more than the limit, so that a file that grew past it after fstat is still seen as
    // too large.
    else if (! readFrom (fd, 0, file, kMaxFileBytes + 1))
        result = ReadResult::unreadable;
    else if (file.size() > kMaxFileBytes)
        result = ReadResult::tooLarge;
    close (fd);
    return result == ReadResult::read ? parse (file, key, wisdom) : result;
}

bool write (const std::string& path, const std::string& key, const std::string& wisdom)
{
    const auto where = split (path);
    if (where.name.empty() || key.find ('\n') != std::string::npos)
        return false;
    createFolders (where.folder);
    const int folder = openOwnFolder (where.folder);
    if (folder < 0)
        return false;

    std::string tempName;
    const int fd = createTemporary (folder, where.name, tempName);
    if (fd < 0)
    {
        close (folder);
        return false;
    }
    const std::string header = std::string (kMagicLine) + "\nfor: " + key +
                               "\nbytes: " + std::to_string (wisdom.size()) +
                               "\nfnv1a64: " + hex16 (checksum (wisdom)) + "\n\n";
    bool ok =
        writeAll (fd, header.data(), header.size()) && writeAll (fd, wisdom.data(), wisdom.size()) && fsync (fd) == 0;
    ok = close (fd) == 0 && ok;
    // renameat replaces whatever has the name, a link included, and never writes through it.
    if (! ok || renameat (folder, tempName.c_str(), folder, where.name.c_str()) != 0)
    {
        unlinkat (folder, tempName.c_str(), 0);
        ok = false;
    }
    close (folder);
    return ok;
}
} // namespace bw::fftwisdom
