// Preset paths that are not plain files: a FIFO, links to a device or to a FIFO, files beyond the
// size limit. Loading one must neither block the message thread nor read without end, so loads
// run in a child process that the test abandons when it does not answer.
#include "common/SafeXml.h"
#include "presets/UserPresets.h"
#include "tests/bus/ChildDriver.h"
#include "tests/plugin/StateTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace bw::test;

namespace
{
// A scratch folder that lives as long as the object. The folder member is initialised before the
// constructor body runs, so its path is known when the directory is created.
struct PresetFolder
{
    PresetFolder() { folder.createDirectory(); }
    // By default JUCE does not follow symbolic links here, so the links go but their targets stay.
    ~PresetFolder() { folder.deleteRecursively(); }

    // The random part keeps two folders apart when one test holds both at the same time.
    juce::File folder =
        homeFolder().getChildFile ("paths-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));

    // Writes a loadable preset of exactly the given size by stretching the pad attribute. Head and
    // tail take 17 and 46 bytes, so 200 bytes need 137 times "x". The text is plain ASCII, which
    // makes characters equal bytes. Sizes below 63 are not allowed, as the unsigned subtraction
    // would wrap around.
    juce::File presetOfSize (const juce::String& name, size_t bytes) const
    {
        const juce::String head = "<PARAMETERS pad=\"", tail = "\"><PARAM id=\"amount\" value=\"12\"/></PARAMETERS>";
        const auto padding = bytes - (size_t) head.length() - (size_t) tail.length();
        auto f = folder.getChildFile (name);
        f.replaceWithText (head + juce::String::repeatedString ("x", (int) padding) + tail);
        return f;
    }

    juce::File preset (const juce::String& name) const { return presetOfSize (name, 200); }

    juce::File fifo (const juce::String& name) const
    {
        auto f = folder.getChildFile (name);
        EXPECT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    // The target is stored as plain text and need not exist, which is how the listing test gets
    // its dangling link.
    juce::File link (const juce::String& name, const juce::String& target) const
    {
        auto f = folder.getChildFile (name);
        EXPECT_EQ (symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        return f;
    }
};

// Keeps the order of the array, so comparing the result checks the order of the listing too.
std::string namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names.joinIntoString (", ").toStdString();
}
} // namespace

TEST (UserPresetPaths, PathsThatAreNotRegularFilesAreRefusedWithoutBlockingOrReadingWithoutEnd)
{
    PresetFolder scratch;
    const auto good = scratch.preset ("Good.bwpreset");
    const auto fifo = scratch.fifo ("Fifo.bwpreset");
    // The FIFO and the good preset are created before this table because some of its links point
    // at them. The two size cases differ by one byte and pin the limit itself as still allowed.
    const struct
    {
        const char* what;
        juce::File file;
        const char* expected;
    } cases[] = {
        { "a FIFO without a writer", fifo, "refused" },
        { "a link to a FIFO", scratch.link ("ToFifo.bwpreset", fifo.getFullPathName()), "refused" },
        { "a link to /dev/zero", scratch.link ("Zero.bwpreset", "/dev/zero"), "refused" },
        { "a link to a folder", scratch.link ("Folder.bwpreset", scratch.folder.getFullPathName()), "refused" },
        { "a file beyond the size limit", scratch.presetOfSize ("Big.bwpreset", bw::kMaxUntrustedXmlBytes + 1),
          "refused" },
        { "a file at the size limit", scratch.presetOfSize ("AtLimit.bwpreset", bw::kMaxUntrustedXmlBytes), "loaded" },
        { "a link to a preset file", scratch.link ("ToGood.bwpreset", good.getFullPathName()), "loaded" },
        { "a preset file", good, "loaded" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own child, so one that hangs on a path cannot affect the next case.
        ChildDriver child;
        ASSERT_TRUE (child.started());
        EXPECT_EQ (child.ask ("preset " + c.file.getFullPathName().toStdString(), 10000), c.expected);
    }
}

TEST (UserPresetPaths, ListingSkipsWhatLoadingWouldRefuse)
{
    PresetFolder scratch;
    // The link's target lies in another folder, so the listing can contain it only by way of the
    // link.
    PresetFolder elsewhere;
    const auto target = elsewhere.preset ("Target.bwpreset");
    scratch.preset ("Good.bwpreset");
    scratch.presetOfSize ("At limit.bwpreset", bw::kMaxUntrustedXmlBytes);
    scratch.presetOfSize ("Big.bwpreset", bw::kMaxUntrustedXmlBytes + 1);
    scratch.fifo ("Fifo.bwpreset");
    scratch.link ("Zero.bwpreset", "/dev/zero");
    scratch.link ("Dangling.bwpreset", scratch.folder.getChildFile ("missing").getFullPathName());
    scratch.link ("Linked.bwpreset", target.getFullPathName());

    // "Good" was created before "At limit", so the expected text also shows that the listing is
    // not in creation order.
    EXPECT_EQ (namesOf (bw::userpresets::scan (scratch.folder)), "At limit.bwpreset, Good.bwpreset, Linked.bwpreset");
}
