// A preset file is named by whoever put it into the folder, and the folder lies in a HOME that may
// be named anything as well: bytes that are no UTF-8 included. Such files are listed under their
// exact names and load, and such a HOME holds the preset folder.
#include "presets/UserPresets.h"
#include "tests/plugin/ProcessorTestSupport.h"
#include "tests/support/HostileNames.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

using namespace bw::test;

namespace
{
std::string bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

juce::File fileAt (const std::string& path)
{
    return juce::File (textOf (path));
}

// A folder of its own inside the test HOME, made and removed by its exact bytes.
struct RawFolder
{
    explicit RawFolder (const std::string& name) : path (bytesOf (homeFolder().getFullPathName()) + "/" + name)
    {
        EXPECT_EQ (mkdir (path.c_str(), 0700), 0) << path;
    }
    ~RawFolder() { fileAt (path).deleteRecursively(); }

    std::string path;
};
} // namespace

TEST (UserPresetFileNames, PresetsNamedWithBytesThatAreNoUtf8AreListedByTheirExactNamesAndLoad)
{
    const RawFolder folder ("preset names");
    const auto& names = hostileNames();
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE (writePresetAt (folder.path + "/" + names[i].bytes + ".bwpreset", 10 * (int) (i + 1)));
    ASSERT_TRUE (writePresetAt (folder.path + "/" + names[0].bytes + ".txt", 99)); // no preset, whatever its name

    const auto files = bw::userpresets::scan (fileAt (folder.path));
    ASSERT_EQ (files.size(), (int) names.size());
    BandwardenAudioProcessor processor;
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i].what);
        const auto* file = std::find_if (files.begin(), files.end(),
                                         [&] (const juce::File& f)
                                         { return bytesOf (f.getFileNameWithoutExtension()) == names[i].bytes; });
        ASSERT_NE (file, files.end()) << "not listed under its exact name";
        EXPECT_EQ (bytesOf (file->getFullPathName()), folder.path + "/" + names[i].bytes + ".bwpreset");
        ASSERT_TRUE (bw::userpresets::load (processor.apvts, *file));
        EXPECT_FLOAT_EQ (real (processor, "amount"), 10.0f * (float) (i + 1));
    }
}

TEST (UserPresetFileNames, AHomeNamedWithBytesThatAreNoUtf8HoldsThePresetFolder)
{
    BandwardenAudioProcessor processor;
    for (const auto& name : hostileNames())
    {
        SCOPED_TRACE (name.what);
        const RawFolder home ("home " + name.bytes);
        const ScopedHome scoped (home.path);

        const auto folder = bw::userpresets::directory();
        EXPECT_EQ (bytesOf (folder.getFullPathName()), home.path + "/Library/Audio/Presets/Kolvane/Bandwarden");
        ASSERT_TRUE (folder.isDirectory());

        setParam (processor, "amount", 37.0f);
        ASSERT_TRUE (bw::userpresets::save (processor.apvts, folder.getChildFile ("Mein Preset.bwpreset")));
        setParam (processor, "amount", 80.0f);
        const auto files = bw::userpresets::scan (folder);
        ASSERT_EQ (files.size(), 1);
        ASSERT_TRUE (bw::userpresets::load (processor.apvts, files[0]));
        EXPECT_FLOAT_EQ (real (processor, "amount"), 37.0f);
    }
}
