#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bw::test
{
// A name from outside (a peer's slot, a file in the preset folder) that no instance of ours would
// make, as the diagnostic log writes it and as the editor shows it (U+FFFD for each byte that is no
// part of a well-formed sequence).
struct HostileName
{
    const char* what;
    std::string bytes, logged, shown;
};

namespace hostile
{
inline const std::string kReplacement = "\xef\xbf\xbd";

inline std::string times (int n, const std::string& s)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
} // namespace hostile

// Bytes that are no UTF-8: those that the framework's decoder reads as the end of the text (a
// stray continuation byte, an overlong zero) with more text after them, overlong forms that decode
// to fewer bytes than they take, a sequence cut short at the end, bytes that start none.
inline const std::vector<HostileName>& hostileNames()
{
    using namespace hostile;
    static const std::vector<HostileName> names = {
        { "stray continuation bytes", "Kick\x80\x80 Snare Top und Overheads", "Kick\\x80\\x80 Snare Top und Overheads",
          "Kick" + kReplacement + kReplacement + " Snare Top und Overheads" },
        { "an overlong zero", "Bass\xc0\x80 Gitarre links, Doppel", "Bass\\xc0\\x80 Gitarre links, Doppel",
          "Bass" + kReplacement + kReplacement + " Gitarre links, Doppel" },
        { "overlong spaces", "Pad" + times (8, "\xf0\x80\x80\xa0") + "Streicher",
          "Pad" + times (8, "\\xf0\\x80\\x80\\xa0") + "Streicher", "Pad" + times (32, kReplacement) + "Streicher" },
        { "a sequence cut short at the end", "Vox\xf1", "Vox\\xf1", "Vox" + kReplacement },
        { "bytes that start no sequence", "Lead \xfe\xff", "Lead \\xfe\\xff", "Lead " + kReplacement + kReplacement },
    };
    return names;
}

// A peer's name that fills its slot's whole 64-byte field, without a terminating zero: the reader
// drops the last byte.
inline const HostileName& nameFillingTheField()
{
    using namespace hostile;
    static const HostileName name{ "64 bytes without a zero", "\x80" + std::string (62, 'x') + "Z",
                                   "\\x80" + std::string (62, 'x'), kReplacement + std::string (62, 'x') };
    return name;
}

// The text of exactly these bytes.
inline juce::String textOf (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// A preset holding only this amount, written under the exact bytes of its path.
inline bool writePresetAt (const std::string& path, int amount)
{
    const auto text = "<PARAMETERS><PARAM id=\"amount\" value=\"" + std::to_string (amount) + "\"/></PARAMETERS>";
    const int fd = open (path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write (fd, text.data(), text.size()) == (ssize_t) text.size();
    return close (fd) == 0 && written;
}

// HOME set to another folder while alive, and back afterwards.
class ScopedHome
{
public:
    explicit ScopedHome (const std::string& path)
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        setenv ("HOME", path.c_str(), 1);
    }
    ~ScopedHome() { setenv ("HOME", previous.c_str(), 1); }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

private:
    std::string previous;
};
} // namespace bw::test
