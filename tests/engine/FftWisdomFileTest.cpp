// The file in which measured transform plans are kept between processes: read back exactly as
// written, and nothing else is ever taken from it. A damaged or hostile file (truncated, garbage,
// huge, a link, a FIFO, another user's, one others may write, one for another FFTW or machine) is
// refused without blocking, and writing replaces it atomically, never through a link.
#include "engine/FftWisdomFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using bw::fftwisdom::ReadResult;

// readBack asks for this key every time, so a file written under any other key must come back as
// otherKey, not as damaged.
const std::string kKey = "fftw-3.3.10-sse2-avx avx avx2";
// Holds a line break inside and another at the end, so the round trip also shows that line ends
// survive unchanged.
const std::string kWisdom = "(fftw-3.3.10 fftwf_wisdom #x1 #x2 #x3 #x4\n  (fftwf_codelet_n1fv_8 0 #x1 #x1 #x0 #x1 #x2 "
                            "#x3 #x4)\n)\n";

// Empties the folder on every call, so files made under the same name earlier are gone. The table
// tests rely on this to start each case clean.
juce::File freshFolder (const char* name)
{
    auto folder = bw::test::homeFolder().getChildFile ("wisdom-tests").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::string path (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// What write puts into a file, to be damaged by the cases below.
std::string fileText (const std::string& key, const std::string& wisdom)
{
    // The folder is shared by all calls and wiped by each, which is why the text is returned by
    // value and not as a file.
    const auto folder = freshFolder ("template");
    const auto file = folder.getChildFile ("fftw.wisdom");
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE (bw::fftwisdom::write (path (file), key, wisdom));
    return file.loadFileAsString().toStdString();
}

ReadResult readBack (const juce::File& file, std::string& wisdom)
{
    return bw::fftwisdom::read (path (file), kKey, wisdom);
}

// A file of exactly these bytes (juce::File::replaceWithData removes the file for none), mode 0600.
bool plant (const juce::File& file, const std::string& bytes)
{
    // The mode counts only when open creates the file, so callers plant into a fresh folder. An
    // existing file would keep its old permissions.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The unqualified write is the POSIX call, not the one under test. A short write counts as
    // failure, since the case would then plant other bytes than it names.
    const bool ok = fd >= 0 && write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    // close runs first so that the descriptor is released even after a failed write. After a
    // failed open it gets -1 and fails too, so the result is false either way.
    return close (fd) == 0 && ok;
}

// lstat describes the entry itself, so a link would show up as a link and not as its target. The
// result still holds the file type bits, which callers mask off with 0777.
mode_t modeOf (const juce::File& f)
{
    struct stat info = {};
    EXPECT_EQ (lstat (f.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode;
}
} // namespace

TEST (FftWisdomFile, ReadsBackExactlyWhatWasWrittenFromAFileOnlyTheUserCanRead)
{
    const auto folder = freshFolder ("roundtrip");
    // Neither of the two folders in between exists yet, so write has to create both.
    const auto file = folder.getChildFile ("Kolvane").getChildFile ("Bandwarden").getChildFile ("fftw.wisdom");
    std::string wisdom;
    EXPECT_EQ (readBack (file, wisdom), ReadResult::missing);

    ASSERT_TRUE (bw::fftwisdom::write (path (file), kKey, kWisdom)) << "creates the missing folders";
    EXPECT_EQ (readBack (file, wisdom), ReadResult::read);
    EXPECT_EQ (wisdom, kWisdom);
    EXPECT_EQ (modeOf (file) & 0777, 0600u);
    EXPECT_EQ (modeOf (file.getParentDirectory()) & 0777, 0700u);
    // The one entry allowed is the wisdom file itself; a temporary file left beside it would make
    // the count 2.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left behind";

    // A second write replaces the first whole.
    ASSERT_TRUE (bw::fftwisdom::write (path (file), kKey, kWisdom + kWisdom));
    EXPECT_EQ (readBack (file, wisdom), ReadResult::read);
    EXPECT_EQ (wisdom, kWisdom + kWisdom);
}

TEST (FftWisdomFile, DamagedContentIsRefused)
{
    const std::string good = fileText (kKey, kWisdom);
    // The header ends at the first blank line, so this is the offset of the first byte of the
    // wisdom.
    const auto body = good.find ("\n\n") + 2;
    struct Case
    {
        const char* name;
        std::string content;
        ReadResult expected;
    };
    std::string flipped = good;
    // With the wisdom stored as it stands, byte 10 is the 1 in 3.3.10, and 0x31 becomes 0x11. The
    // length stays the same, so comparing sizes could not notice the change.
    flipped[body + 10] ^= 0x20;
    // The fileText calls run while the table is built, before any case is planted. The last row is
    // a whole, well-formed file, so it must be told apart from the damaged ones.
    const Case cases[] = {
        { "empty", "", ReadResult::damaged },
        { "truncated in the wisdom", good.substr (0, good.size() - 7), ReadResult::damaged },
        { "truncated in the header", good.substr (0, 30), ReadResult::damaged },
        { "one byte of the wisdom changed", flipped, ReadResult::damaged },
        { "garbage", std::string (3000, '\x9c'), ReadResult::damaged },
        { "FFTW's wisdom alone, without our header", kWisdom, ReadResult::damaged },
        { "bytes appended", good + "(more)", ReadResult::damaged },
        { "a header line without end", "Bandwarden FFT wisdom 1\nfor: " + std::string (100000, 'x'),
          ReadResult::damaged },
        { "a NUL inside the wisdom", fileText (kKey, std::string ("(fftw") + '\0' + "x)"), ReadResult::damaged },
        { "another FFTW or processor", fileText ("fftw-3.3.9-sse2 avx", kWisdom), ReadResult::otherKey },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = freshFolder ("damaged").getChildFile ("fftw.wisdom");
        ASSERT_TRUE (plant (file, c.content));
        // Starts out filled, so finding it empty afterwards proves that a refused read clears the
        // caller's string.
        std::string wisdom = "left over";
        EXPECT_EQ (readBack (file, wisdom), c.expected);
        EXPECT_TRUE (wisdom.empty());
    }
}

TEST (FftWisdomFile, FilesThatAreNotTheUsersOwnAreNeitherReadNorWrittenThrough)
{
    const std::string good = fileText (kKey, kWisdom);
    struct Case
    {
        const char* name;
        // Puts something in the place of the wisdom file and returns whether that worked. Only the
        // link case uses the second file.
        std::function<bool (const juce::File& file, const juce::File& elsewhere)> plant;
        ReadResult expected;
    };
    const Case cases[] = {
        { "a link to a good file",
          [] (const juce::File& file, const juce::File& elsewhere)
          { return symlink (elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0; },
          ReadResult::notOwnFile },
        { "a FIFO (opening it must not wait for a writer)",
          [] (const juce::File& file, const juce::File&)
          { return mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; },
          ReadResult::notOwnFile },
        { "a folder", [] (const juce::File& file, const juce::File&) { return file.createDirectory().wasOk(); },
          ReadResult::notOwnFile },
        { "a good file others may write",
          [&good] (const juce::File& file, const juce::File&) {
              // Mode 0622 lets group and others write. The content is good and the owner is right,
              // so only the mode can cause the refusal.
              return file.replaceWithData (good.data(), good.size()) &&
                     chmod (file.getFullPathName().toRawUTF8(), 0622) == 0;
          },
          ReadResult::notOwnFile },
        { "a good file larger than any wisdom",
          [&good] (const juce::File& file, const juce::File&)
          {
              // Begins with a good file and exceeds the limit by that file's length, so the size
              // alone must decide.
              const auto big = good + std::string (bw::fftwisdom::kMaxFileBytes, ' ');
              return file.replaceWithData (big.data(), big.size()) &&
                     chmod (file.getFullPathName().toRawUTF8(), 0600) == 0;
          },
          ReadResult::tooLarge },
        { "a sparse file of a gigabyte",
          [] (const juce::File& file, const juce::File&)
          {
              const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600);
              // Extending an empty file sets its size to 1073741824 bytes without writing data, so
              // the case costs hardly any disk space or time.
              const bool ok = fd >= 0 && ftruncate (fd, (off_t) 1 << 30) == 0;
              close (fd);
              return ok;
          },
          ReadResult::tooLarge },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = freshFolder ("planted");
        const auto file = folder.getChildFile ("fftw.wisdom");
        const auto elsewhere = folder.getChildFile ("precious");
        ASSERT_TRUE (elsewhere.replaceWithData (good.data(), good.size()));
        // The link's target gets good content and mode 0600, so a reader that followed the link
        // would accept it. The refusal can then only be due to the link.
        chmod (elsewhere.getFullPathName().toRawUTF8(), 0600);
        ASSERT_TRUE (c.plant (file, elsewhere));

        std::string wisdom;
        EXPECT_EQ (readBack (file, wisdom), c.expected);
        EXPECT_TRUE (wisdom.empty());

        // Writing replaces what was planted (a folder stays: rename does not replace one) and
        // never writes through it.
        const bool written = bw::fftwisdom::write (path (file), kKey, kWisdom + "(new)");
        if (file.isDirectory())
            EXPECT_FALSE (written);
        else
        {
            EXPECT_TRUE (written);
            EXPECT_FALSE (file.isSymbolicLink());
            EXPECT_EQ (readBack (file, wisdom), ReadResult::read);
            EXPECT_EQ (wisdom, kWisdom + "(new)");
        }
        EXPECT_EQ (elsewhere.loadFileAsString().toStdString(), good) << "the link's target is untouched";
    }
}

TEST (FftWisdomFile, AnotherUsersFileOrFolderIsNotTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    const std::string good = fileText (kKey, kWisdom);
    // chown takes the bare number, so no account with this id has to exist.
    const uid_t stranger = 4242;

    const auto folder = freshFolder ("stranger-file");
    const auto file = folder.getChildFile ("fftw.wisdom");
    ASSERT_TRUE (file.replaceWithData (good.data(), good.size()));
    chmod (file.getFullPathName().toRawUTF8(), 0600);
    // The folder still belongs to the caller and root may read the file anyway, so the refusal has
    // to come from the check of the file's owner.
    ASSERT_EQ (chown (file.getFullPathName().toRawUTF8(), stranger, stranger), 0);
    std::string wisdom;
    EXPECT_EQ (readBack (file, wisdom), ReadResult::notOwnFile);

    const auto strangersFolder = freshFolder ("stranger-folder");
    const auto inside = strangersFolder.getChildFile ("fftw.wisdom");
    ASSERT_TRUE (inside.replaceWithData (good.data(), good.size()));
    chmod (inside.getFullPathName().toRawUTF8(), 0600);
    // The reverse case: the file is the caller's own, but the owner of its folder could swap it
    // for another at any time.
    ASSERT_EQ (chown (strangersFolder.getFullPathName().toRawUTF8(), stranger, stranger), 0);
    EXPECT_EQ (readBack (inside, wisdom), ReadResult::unsafeFolder);
    // Root's permissions would allow this write, so the false result is a decision of the code
    // under test and not an error from the system.
    EXPECT_FALSE (bw::fftwisdom::write (path (inside), kKey, kWisdom)) << "nothing is written into it";
    EXPECT_EQ (inside.loadFileAsString().toStdString(), good);
}
