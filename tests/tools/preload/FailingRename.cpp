// Preloaded into the renderer by the commit tests (LD_PRELOAD): a rename(2) whose source file name
// starts with one of the comma-separated prefixes in BW_FAIL_RENAME fails with EIO, as on a failing
// disk; every other rename is the real one. So a test can make exactly one of a run's final
// renames fail, after every check has passed.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
bool failsFor (const char* from)
{
    const char* prefixes = std::getenv ("BW_FAIL_RENAME");
    if (prefixes == nullptr || from == nullptr)
        return false;
    const char* slash = std::strrchr (from, '/');
    const std::string name = slash != nullptr ? slash + 1 : from;
    std::string list = prefixes;
    for (size_t start = 0; start <= list.size();)
    {
        auto end = list.find (',', start);
        if (end == std::string::npos)
            end = list.size();
        const auto prefix = list.substr (start, end - start);
        if (! prefix.empty() && name.compare (0, prefix.size(), prefix) == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

extern "C" int rename (const char* from, const char* to)
{
    using Rename = int (*) (const char*, const char*);
    static const auto real = reinterpret_cast<Rename> (dlsym (RTLD_NEXT, "rename"));
    if (failsFor (from))
    {
        errno = EIO;
        return -1;
    }
    return real (from, to);
}
