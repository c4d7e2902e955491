// Preset files are named by whoever put them into the folder. A name with bytes that are no UTF-8
// is listed with U+FFFD for each of them, and picking it loads exactly that file.
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/HostileNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using bw::test::EditorTest;
using bw::test::hostileNames;
using bw::test::textOf;

TEST_F (EditorTest, PresetFilesNamedWithBytesThatAreNoUtf8AreListedWithReplacementsAndLoad)
{
    const std::string folder = bw::test::presetFolder().getFullPathName().toStdString();
    const auto& names = hostileNames();
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE (bw::test::writePresetAt (folder + "/" + names[i].bytes + ".bwpreset", 10 * (int) (i + 1)));
    auto& e = open();

    for (int id = 1000; id < 1000 + (int) names.size(); ++id)
    {
        const auto shown = e.presetBox.getItemText (e.presetBox.indexOfItemId (id));
        SCOPED_TRACE (shown);
        const auto name = std::find_if (names.begin(), names.end(),
                                        [&] (const bw::test::HostileName& n) { return textOf (n.shown) == shown; });
        ASSERT_NE (name, names.end()) << "listed under no name of the folder";

        pick (id);
        EXPECT_EQ (value ("amount"), 10.0f * (float) (name - names.begin() + 1)) << "another file was loaded";
        EXPECT_EQ (std::string (e.editor.currentUserPreset().toRawUTF8()), name->bytes);
        EXPECT_EQ (e.presetBox.getText(), shown);
    }
    EXPECT_EQ (e.presetBox.indexOfItemId (1000 + (int) names.size()), -1);
}
