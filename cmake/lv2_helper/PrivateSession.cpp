// Linked into JUCE's LV2 manifest generator (juce_lv2_helper): a HOME and an instance bus of its
// own for the plug-in instance it constructs, so that a build never writes into the builder's
// diagnostic log or joins the bus of a running DAW. Static initialisation runs before the
// generator's main() loads the plug-in; destruction runs after the plug-in has been unloaded.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
class PrivateSession
{
public:
    PrivateSession()
    {
        std::error_code error;
        auto pattern = (std::filesystem::temp_directory_path (error) / "bw-lv2-helper-XXXXXX").string();
        if (error || mkdtemp (pattern.data()) == nullptr)
        {
            // Without a private HOME the plug-in would write into the builder's: fail the build.
            std::fprintf (stderr, "juce_lv2_helper: no temporary folder for a private HOME: %s\n",
                          std::strerror (errno));
            std::exit (1);
        }
        home = pattern;
        setenv ("HOME", home.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME"); // the plug-in's log folder follows it
        // At most 30 bytes, as the bus requires; otherwise the plug-in would fall back to the default.
        bus = "/bw-lv2-helper-" + std::to_string (getpid());
        setenv ("KLVN_BW_BUS", bus.c_str(), 1);
    }

    ~PrivateSession()
    {
        shm_unlink (bus.c_str());
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored); // does not follow symbolic links
    }

    PrivateSession (const PrivateSession&) = delete;
    PrivateSession& operator= (const PrivateSession&) = delete;

private:
    std::string home, bus;
};

const PrivateSession privateSession;
} // namespace
