// The log where another process holds its lock, or where the path is not a regular file of this
// user. Every call must come back at once, write nowhere else and leave what it could not write
// as it was. Each case runs a child process with a HOME of its own, so that its first line (and
// the size check that comes with it) meets the prepared path, and so that a call that blocks
// fails the test instead of hanging it.
#include "tests/bus/ChildDriver.h"
#include "tests/bus/LogTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using bw::test::ChildDriver;
using bw::test::oldLines;
using bw::test::withHome;

constexpr int kAnswerMs = 3000;
constexpr uid_t kOtherUser = 65534; // nobody

// 2 MiB of whole lines, used where the child's first line would otherwise cut the log.
const std::string kAboveLimit = oldLines (2 * 1048576);

struct stat linkStatus (const juce::File& f)
{
    // lstat describes a link itself instead of its target. On failure the mode is 0, which passes
    // none of the S_IS checks used below.
    struct stat info = {};
    if (lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        info.st_mode = 0;
    return info;
}

bool endsWithLine (const std::string& bytes, const std::string& message)
{
    // The "] " closes the pid field, so the message must be the whole text of the last line:
    // "RESTART" does not pass for "START". The size check comes first because the subtraction
    // would wrap around for shorter content.
    const auto line = "] " + message + "\n";
    return bytes.size() >= line.size() && bytes.compare (bytes.size() - line.size(), line.size(), line) == 0;
}
} // namespace

TEST (LogHostilePath, ALockHeldElsewhereCostsTheLineNotTheCaller)
{
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        { "a small log", oldLines (2000) },
        { "a log the first line would cut", kAboveLimit },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto home = bw::test::freshHome ("locked" + juce::String (n++));
        const auto log = bw::test::logFileUnder (home);
        ASSERT_TRUE (bw::test::writeBytes (log, c.content));

        // Read access is enough to take the lock, so any user who can read the log can do this.
        const int holder = open (log.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        // The lock is taken before the child starts, so already its first line meets it. flock
        // belongs to the open file, and the child opens the log for itself, so the two conflict.
        // Close-on-exec matters here too: a copy of holder inherited by the child would keep the
        // lock after the close below.
        ASSERT_GE (holder, 0);
        ASSERT_EQ (flock (holder, LOCK_EX), 0);

        ChildDriver child (withHome (home));
        EXPECT_EQ (child.ask ("log WHILE LOCKED", kAnswerMs), "ok");
        EXPECT_EQ (child.ask ("log STILL LOCKED", kAnswerMs), "ok");
        // Compared inside EXPECT_TRUE so that a failure does not print up to 2 MiB of log.
        EXPECT_TRUE (bw::test::readBytes (log) == c.content) << "the log changed while another process held it";

        close (holder);
        EXPECT_EQ (child.ask ("log AFTERWARDS", kAnswerMs), "ok");
        const auto bytes = bw::test::readBytes (log);
        // rfind with position 0 can only match at the start, so this is a prefix test. For the
        // large log it also shows that the third line no longer cuts, although the first one could
        // not.
        EXPECT_EQ (bytes.rfind (c.content, 0), 0u) << "once the lock is free, the next line is appended";
        EXPECT_TRUE (endsWithLine (bytes, "AFTERWARDS"));
        // Both lost messages contain this word, so neither may turn up late, for example from a
        // queue written once the lock is free.
        EXPECT_EQ (bytes.find ("LOCKED"), std::string::npos);
        EXPECT_TRUE (child.finish());
    }
}

TEST (LogHostilePath, PathsThatAreNotARegularFileOfThisUserAreNeitherFollowedNorReplaced)
{
    const bool root = geteuid() == 0;
    // One path to prepare and what must still hold afterwards: prepare runs before the child
    // starts, check after the child has answered two log commands.
    struct Case
    {
        const char* what;
        bool onlyAsRoot; // files of another user can only be made by root
        std::function<void (const juce::File& log, const juce::File& home)> prepare;
        std::function<void (const juce::File& log, const juce::File& home)> check;
    };
    // Opened by one case's prepare and used by its check; the lambdas capture it by reference, so
    // it has to outlive the table.
    int reader = -1;
    const auto folderOf = [] (const juce::File& log) { return log.getParentDirectory(); };
    // Keeps the permission bits and drops the file type, so the result compares directly with
    // 0444.
    const auto mode = [] (const juce::File& f) { return linkStatus (f).st_mode & 07777; };

    const Case cases[] = {
        { "a FIFO without a reader", false,
          [&] (const juce::File& log, const juce::File&)
          {
              folderOf (log).createDirectory();
              // Opening a FIFO for writing blocks until a reader appears, unless the open is
              // non-blocking. A blocked child would give "<no answer>" instead of "ok".
              ASSERT_EQ (mkfifo (log.getFullPathName().toRawUTF8(), 0600), 0);
          },
          [&] (const juce::File& log, const juce::File&) { EXPECT_TRUE (S_ISFIFO (linkStatus (log).st_mode)); } },

        { "a FIFO with a reader", false,
          [&] (const juce::File& log, const juce::File&)
          {
              folderOf (log).createDirectory();
              ASSERT_EQ (mkfifo (log.getFullPathName().toRawUTF8(), 0600), 0);
              // O_NONBLOCK lets this open return although nobody writes yet. With a reader
              // present, opening for writing would succeed, so a failing open cannot be what keeps
              // the line out.
              reader = open (log.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
              ASSERT_GE (reader, 0);
          },
          [&] (const juce::File&, const juce::File&)
          {
              char buffer[256];
              // With nothing written, read gives 0 when no writer has the FIFO open, or -1 when
              // one does; only a positive count means that data arrived.
              EXPECT_LE (read (reader, buffer, sizeof (buffer)), 0) << "a line went into the FIFO";
              close (reader);
          } },

        { "a link to another file", false,
          [&] (const juce::File& log, const juce::File& home)
          {
              ASSERT_TRUE (bw::test::writeBytes (home.getChildFile ("precious.txt"), "precious\n"));
              folderOf (log).createDirectory();
              ASSERT_EQ (symlink (home.getChildFile ("precious.txt").getFullPathName().toRawUTF8(),
                                  log.getFullPathName().toRawUTF8()),
                         0);
          },
          [&] (const juce::File& log, const juce::File& home)
          {
              EXPECT_EQ (bw::test::readBytes (home.getChildFile ("precious.txt")), "precious\n");
              // The target's content alone would not show that the link had been swapped for a
              // regular file.
              EXPECT_TRUE (S_ISLNK (linkStatus (log).st_mode));
          } },

        { "a link to a file the first line would cut", false,
          [&] (const juce::File& log, const juce::File& home)
          {
              ASSERT_TRUE (bw::test::writeBytes (home.getChildFile ("large.txt"), kAboveLimit));
              folderOf (log).createDirectory();
              ASSERT_EQ (symlink (home.getChildFile ("large.txt").getFullPathName().toRawUTF8(),
                                  log.getFullPathName().toRawUTF8()),
                         0);
          },
          [&] (const juce::File& log, const juce::File& home)
          {
              // Cutting could do harm in two ways: shortening the target through the link, or
              // putting a new file in the link's place. This line covers the first, the next one
              // the second.
              EXPECT_TRUE (bw::test::readBytes (home.getChildFile ("large.txt")) == kAboveLimit);
              EXPECT_TRUE (S_ISLNK (linkStatus (log).st_mode)) << "the link was replaced by a file";
          } },

        { "a read-only log", false,
          [&] (const juce::File& log, const juce::File&)
          {
              ASSERT_TRUE (bw::test::writeBytes (log, "kept\n"));
              // Root may open a file for writing despite mode 0444, and this case also runs as
              // root, so there the mode bits alone do not keep the content unchanged.
              ASSERT_EQ (chmod (log.getFullPathName().toRawUTF8(), 0444), 0);
          },
          [&] (const juce::File& log, const juce::File&)
          {
              EXPECT_EQ (bw::test::readBytes (log), "kept\n");
              EXPECT_EQ (mode (log), 0444u);
          } },

        { "a read-only log the first line would cut", false,
          [&] (const juce::File& log, const juce::File&)
          {
              ASSERT_TRUE (bw::test::writeBytes (log, kAboveLimit));
              // Renaming a new file over this one needs write access to the folder only, so a
              // read-only file can still be replaced. The mode is checked below because a
              // replacement could carry another one.
              ASSERT_EQ (chmod (log.getFullPathName().toRawUTF8(), 0444), 0);
          },
          [&] (const juce::File& log, const juce::File&)
          {
              EXPECT_TRUE (bw::test::readBytes (log) == kAboveLimit) << "a file we may not write was replaced";
              EXPECT_EQ (mode (log), 0444u);
          } },

        { "a log of another user", true,
          [&] (const juce::File& log, const juce::File&)
          {
              ASSERT_TRUE (bw::test::writeBytes (log, "theirs\n"));
              // Giving a file away needs root, and root can write to it whoever owns it. The line
              // must therefore be held back by something other than a refused open.
              ASSERT_EQ (chown (log.getFullPathName().toRawUTF8(), kOtherUser, kOtherUser), 0);
          },
          [&] (const juce::File& log, const juce::File&) { EXPECT_EQ (bw::test::readBytes (log), "theirs\n"); } },

        { "a log of another user the first line would cut", true,
          [&] (const juce::File& log, const juce::File&)
          {
              ASSERT_TRUE (bw::test::writeBytes (log, kAboveLimit));
              ASSERT_EQ (chown (log.getFullPathName().toRawUTF8(), kOtherUser, kOtherUser), 0);
          },
          [&] (const juce::File& log, const juce::File&)
          {
              EXPECT_TRUE (bw::test::readBytes (log) == kAboveLimit);
              // A replacement file made by the child would belong to the child's user, even with
              // the same bytes.
              EXPECT_EQ (linkStatus (log).st_uid, kOtherUser);
          } },

        { "a log folder of another user", true,
          [&] (const juce::File& log, const juce::File&)
          {
              ASSERT_TRUE (folderOf (log).createDirectory());
              ASSERT_EQ (chown (folderOf (log).getFullPathName().toRawUTF8(), kOtherUser, kOtherUser), 0);
          },
          [&] (const juce::File& log, const juce::File&) { EXPECT_FALSE (log.exists()); } },

        { "a log folder that links to a folder of another user", true,
          [&] (const juce::File& log, const juce::File& home)
          {
              const auto theirs = home.getChildFile ("theirs");
              ASSERT_TRUE (theirs.createDirectory());
              ASSERT_EQ (chown (theirs.getFullPathName().toRawUTF8(), kOtherUser, kOtherUser), 0);
              // Only the level above the log folder is created, because symlink needs the folder's
              // own name to be free.
              folderOf (log).getParentDirectory().createDirectory();
              ASSERT_EQ (symlink (theirs.getFullPathName().toRawUTF8(), folderOf (log).getFullPathName().toRawUTF8()),
                         0);
          },
          [&] (const juce::File&, const juce::File& home) {
              // Counted in the target, where a log written through the link would appear.
              EXPECT_EQ (home.getChildFile ("theirs").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
          } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsRoot && ! root)
            continue;
        const auto home = bw::test::freshHome ("path" + juce::String (n++));
        const auto log = bw::test::logFileUnder (home);
        // A failed ASSERT in prepare leaves only that lambda: the test is marked as failed, but
        // the child still runs for this case.
        c.prepare (log, home);

        ChildDriver child (withHome (home));
        // "ok" is expected although the line cannot be written, so the answer shows only that the
        // call came back. The second command covers a line after the one that brings the size
        // check.
        EXPECT_EQ (child.ask ("log NAME 'Kick'", kAnswerMs), "ok");
        EXPECT_EQ (child.ask ("log NAME 'Snare'", kAnswerMs), "ok");
        c.check (log, home);
        // The pattern ".*" matches names that begin with a dot, so the prepared log itself is not
        // counted.
        EXPECT_EQ (log.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0)
            << "a temporary file was left behind";
    }
}

TEST (LogHostilePath, ANewLogIsReadableOnlyByItsUser)
{
    const auto home = bw::test::freshHome ("new");
    const auto log = bw::test::logFileUnder (home);
    ChildDriver child (withHome (home));
    EXPECT_EQ (child.ask ("log START", kAnswerMs), "ok");
    EXPECT_TRUE (endsWithLine (bw::test::readBytes (log), "START"));
    // Nothing was prepared under this HOME, so the mode comes from the child creating the file. A
    // file created with 0666 under the common umask 022 would show 0644 here.
    EXPECT_EQ (linkStatus (log).st_mode & 0777, 0600u);
    EXPECT_TRUE (child.finish());
}
