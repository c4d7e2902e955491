// A run replaces the results of an earlier one all at once or not at all: when one of its final
// renames cannot be done, the earlier results are as they were and nothing of the failed run is
// left, hidden or not; and an earlier result is never deleted before it is back under its name.
#include "tests/support/TestEnvironment.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace
{
juce::File freshFolder (const juce::String& name)
{
    auto folder = bw::test::homeFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Every file below a folder with its contents, hidden ones included.
std::map<juce::String, juce::MemoryBlock> contentsBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (folder)]);
    return files;
}

juce::StringArray hiddenBelow (const juce::File& folder)
{
    juce::StringArray hidden;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().startsWith ("."))
            hidden.add (entry.getFile().getRelativePathFrom (folder));
    return hidden;
}

bw::test::ToolRun render (const juce::File& work, const juce::File& out, const char* seconds,
                          const juce::String& failingRenames = {})
{
    juce::StringArray env;
    if (failingRenames.isNotEmpty())
        env = { "LD_PRELOAD=" BW_FAILING_RENAME, "BW_FAIL_RENAME=" + failingRenames };
    return bw::test::runTool (work.getChildFile ("logs"),
                              { "--demo", "--demo-seconds", seconds, "--quiet", "--out", out.getFullPathName() }, env);
}

struct CommitCase
{
    const char* what;
    bool earlierRun;                                   // a whole earlier result, or only a report.txt
    std::function<void (const juce::File& out)> plant; // what is in the way, after the earlier run
    const char* failingRenames;                        // source-name prefixes whose rename fails
    const char* stranded;                              // an earlier result that cannot be put back
};

const CommitCase kCases[] = {
    { "a folder where report.png goes", true,
      [] (const juce::File& out)
      {
          out.getChildFile ("report.png").deleteFile();
          out.getChildFile ("report.png/inside.txt").create();
      },
      "", nullptr },
    { "the last rename fails", true, nullptr, ".report.png.part-", nullptr },
    { "the first rename fails", true, nullptr, ".Kick.wav.part-", nullptr },
    { "the last rename fails where most results are new", false, nullptr, ".report.png.part-", nullptr },
    // Putting report.txt back fails too: it stays under its hidden name, and the message says where.
    { "an earlier result cannot be put back", true, nullptr, ".report.png.part-,.report.txt.old-", "report.txt" },
};
} // namespace

TEST (RenderCommit, AFailedRenameLeavesEveryEarlierResultAsItWas)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.what);
        const auto work = freshFolder ("commit");
        const auto out = work.getChildFile ("out");
        if (c.earlierRun)
        {
            const auto earlier = render (work, out, "1");
            ASSERT_EQ (earlier.exitCode, 0) << earlier.err;
        }
        else
        {
            ASSERT_TRUE (out.getChildFile ("report.txt").create().wasOk());
            ASSERT_TRUE (out.getChildFile ("report.txt").replaceWithText ("earlier run"));
        }
        if (c.plant)
            c.plant (out);
        const auto before = contentsBelow (out);

        // Longer, so that every result of this run differs from the earlier one.
        const auto run = render (work, out, "2", c.failingRenames);
        EXPECT_EQ (run.exitCode, 7) << run.err;
        ASSERT_EQ (run.errLines().size(), 1) << run.err;

        auto after = contentsBelow (out);
        if (c.stranded == nullptr)
        {
            EXPECT_TRUE (hiddenBelow (out).isEmpty()) << hiddenBelow (out).joinIntoString (" ");
            EXPECT_TRUE (run.errLines()[0].contains ("frühere Ergebnisse bleiben unverändert")) << run.err;
        }
        else
        {
            // Not lost: under its hidden name, which the message gives, and only there.
            const auto hidden = hiddenBelow (out);
            ASSERT_EQ (hidden.size(), 1) << hidden.joinIntoString (" ");
            EXPECT_TRUE (hidden[0].startsWith ("." + juce::String (c.stranded) + ".old-"));
            EXPECT_TRUE (run.errLines()[0].contains (out.getChildFile (hidden[0]).getFullPathName())) << run.err;
            EXPECT_TRUE (after[hidden[0]] == before.at (c.stranded));
            after.erase (hidden[0]);
            after.erase (c.stranded);
            auto expected = before;
            expected.erase (c.stranded);
            EXPECT_TRUE (after == expected);
            continue;
        }
        EXPECT_EQ (after.size(), before.size());
        for (const auto& [name, data] : before)
            EXPECT_TRUE (after.count (name) == 1 && after[name] == data) << name << " changed";
    }
}

TEST (RenderCommit, ASuccessfulRunReplacesEveryEarlierResultAndKeepsNoCopy)
{
    const auto work = freshFolder ("replaced");
    const auto out = work.getChildFile ("out");
    ASSERT_EQ (render (work, out, "1").exitCode, 0);
    const auto before = contentsBelow (out);
    const auto run = render (work, out, "2");
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto after = contentsBelow (out);
    EXPECT_EQ (after.size(), before.size());
    for (const auto& [name, data] : before)
        EXPECT_TRUE (after.count (name) == 1 && ! (after.at (name) == data)) << name << " was not replaced";
    EXPECT_TRUE (hiddenBelow (out).isEmpty()) << hiddenBelow (out).joinIntoString (" ");
}
