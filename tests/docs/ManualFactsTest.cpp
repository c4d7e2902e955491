// The facts of the user's guide and the manual pages that drift when the code changes, checked
// against the code itself: the factory presets and the track-name rules, the controls with their
// ranges and defaults, the renderer's options as its --help lists them, and the pictures the guide
// shows. The guide writes these as Markdown tables with fixed header rows, which this test reads.

#include "editor/ControlDefs.h"
#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"
#include "support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
const juce::File kDocs (BW_DOCS_DIR);

juce::String guide()
{
    return kDocs.getChildFile ("handbuch.md").loadFileAsString();
}

// The rows of the Markdown table whose header row is exactly `header`, each as its trimmed cells.
std::vector<juce::StringArray> tableRows (const juce::String& text, const juce::String& header)
{
    std::vector<juce::StringArray> rows;
    const auto lines = juce::StringArray::fromLines (text);
    const int start = lines.indexOf (header);
    if (start < 0)
        return rows;
    for (int i = start + 2; i < lines.size() && lines[i].startsWith ("|"); ++i)
    {
        juce::StringArray cells;
        cells.addTokens (lines[i].trim().substring (1, lines[i].trim().length() - 1), "|", "");
        cells.trim();
        rows.push_back (cells);
    }
    return rows;
}

// The text of the chapters whose headings begin with one of the prefixes ("## 11."), each up to
// the next chapter.
juce::String chapters (const juce::String& text, std::initializer_list<const char*> prefixes)
{
    juce::String out;
    bool inside = false;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.startsWith ("## "))
        {
            inside = false;
            for (const char* p : prefixes)
                inside = inside || line.startsWith (p);
        }
        if (inside)
            out << line << "\n";
    }
    return out;
}

std::vector<std::string> matches (const juce::String& text, const char* pattern, int group = 1)
{
    std::vector<std::string> found;
    const std::string s = text.toStdString();
    const std::regex re (pattern);
    for (auto it = std::sregex_iterator (s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back ((*it)[(size_t) group].str());
    return found;
}

juce::String u8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

int presetIndexByName (const juce::String& name)
{
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
        if (name == u8 (bw::kFactoryPresets[i].name))
            return i;
    return -1;
}
} // namespace

TEST (Manual, FactoryPresetTableEqualsThePresetsInCode)
{
    const auto rows = tableRows (
        guide(), u8 ("| Nr. | Preset | Modus | Rolle | Priorität | Amount (%) | Max Cut (dB) | Attack (ms) | "
                     "Release (ms) | Range Lo (Hz) | Range Hi (Hz) | Mix (%) |"));
    ASSERT_EQ (rows.size(), (size_t) bw::kNumFactoryPresets) << "the guide's factory preset table";

    const auto modes = bw::choiceNames ("mode");
    const auto roles = bw::choiceNames ("role");
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto& p = bw::kFactoryPresets[i];
        ASSERT_EQ (row.size(), 12) << row.joinIntoString ("|");
        EXPECT_EQ (row[0], juce::String (i));
        EXPECT_EQ (row[1], u8 (p.name)) << "row " << i;
        EXPECT_EQ (row[2], modes[(int) p.mode]) << p.name;
        EXPECT_EQ (row[3], roles[(int) p.role]) << p.name;
        const float values[] = { p.priority, p.amount, p.maxCut, p.attack, p.release, p.rangeLo, p.rangeHi, p.mix };
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ (row[4 + v].getDoubleValue(), (double) values[v]) << p.name << ", column " << 4 + v;
    }
}

TEST (Manual, TrackNameRulesEqualTheRulesInCode)
{
    std::vector<std::pair<std::vector<std::string>, int>> code;
    for (const auto& rule : bw::trackNameRules())
    {
        std::vector<std::string> patterns;
        for (const char* pattern : rule.patterns)
            if (pattern != nullptr)
                patterns.push_back (pattern);
        code.push_back ({ patterns, rule.presetIndex });
    }
    ASSERT_FALSE (code.empty());

    const auto rows = tableRows (guide(), u8 ("| Regel | Wörter im Spurnamen | Preset |"));
    ASSERT_EQ (rows.size(), code.size()) << "the guide's track-name rule table";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        ASSERT_EQ (row.size(), 3);
        EXPECT_EQ (row[0], juce::String ((int) r + 1));
        // A word marked "(ganzes Wort)" matches only with a blank on each side.
        std::vector<std::string> documented;
        for (const auto& word : matches (row[1], R"(`([^`]+)`( \(ganzes Wort\))?)", 0))
        {
            const auto plain = matches (u8 (word.c_str()), "`([^`]+)`")[0];
            documented.push_back (word.find ("ganzes Wort") != std::string::npos ? " " + plain + " " : plain);
        }
        EXPECT_EQ (documented, code[r].first) << "rule " << r + 1;
        EXPECT_EQ (presetIndexByName (row[2]), code[r].second) << "rule " << r + 1 << ": " << row[2];

        // As the guide says: each word on its own is a track name that picks the rule's preset.
        for (const auto& word : documented)
            EXPECT_EQ (bw::presetIndexForTrackName (u8 (word.c_str())), code[r].second) << "'" << word << "'";
    }
}

TEST (Manual, ControlTableEqualsTheParameters)
{
    bw::support::StubProcessor processor;
    juce::AudioProcessorValueTreeState state (processor, nullptr, "PARAMETERS", bw::createParameterLayout());

    const auto rows = tableRows (guide(), "| Im Fenster | Im Host | ID | von | bis | Vorgabe | Wirkung |");
    ASSERT_EQ (rows.size(), (size_t) bw::kNumParameters) << "the guide's table of controls";

    std::set<juce::String> seen;
    for (const auto& row : rows)
    {
        ASSERT_EQ (row.size(), 7) << row.joinIntoString ("|");
        const auto id = row[2].unquoted().removeCharacters ("`");
        const auto* def = std::find_if (std::begin (bw::kParameterDefs), std::end (bw::kParameterDefs),
                                        [&] (const bw::ParameterDef& d) { return id == d.id; });
        ASSERT_NE (def, std::end (bw::kParameterDefs)) << "unknown parameter " << id;
        EXPECT_TRUE (seen.insert (id).second) << id << " listed twice";

        // Range and default as the host and the value box show them.
        auto* parameter = state.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        const auto text = [&] (float v) { return parameter->getText (parameter->convertTo0to1 (v), 0); };
        EXPECT_EQ (row[1], juce::String (def->name)) << id;
        EXPECT_EQ (row[3], text (def->minValue)) << id;
        EXPECT_EQ (row[4], text (def->maxValue)) << id;
        EXPECT_EQ (row[5], text (def->defaultValue)) << id;
    }

    // The knobs by the captions they carry in the window.
    for (const auto& control : bw::ui::kControlDefs)
    {
        const auto row = std::find_if (rows.begin(), rows.end(),
                                       [&] (const juce::StringArray& r)
                                       { return r[2] == "`" + juce::String (control.paramId) + "`"; });
        ASSERT_NE (row, rows.end()) << control.paramId;
        EXPECT_TRUE ((*row)[0].startsWith (control.label)) << control.paramId << ": " << (*row)[0];
    }
}

// The renderer's options: every one its --help lists is in the renderer chapters of the guide and
// in its manual page, and every option these name is one --help lists.
TEST (Manual, RendererOptionsAreThoseOfItsHelp)
{
#ifndef BW_RENDER_TOOL
    GTEST_SKIP() << "no renderer in this build";
#else
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray{ BW_RENDER_TOOL, "--help" }, juce::ChildProcess::wantStdOut));
    const auto help = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << help;

    std::set<std::string> listed;
    const auto options =
        help.fromFirstOccurrenceOf ("Optionen:\n", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
    for (const auto& line : juce::StringArray::fromLines (options))
        for (const auto& option : matches (line, R"(^  (?:(-[a-z]), )?(--[a-z][a-z-]*))", 0))
            for (const auto& name : matches (u8 (option.c_str()), R"((--?[a-z][a-z-]*))"))
                listed.insert (name);
    ASSERT_GE (listed.size(), 10u) << "options read from --help:\n" << help;

    // An option is a word that begins with a hyphen and a letter, in the text, in backticks or in
    // a command line; the page writes its hyphens escaped.
    const auto renderer = chapters (guide(), { "## 11.", "## 12." });
    std::set<std::string> inGuide;
    for (const auto& name : matches (renderer, R"((?:^|[\s`(])(--?[a-z][a-z-]*))"))
        inGuide.insert (name);
    std::set<std::string> inPage;
    const auto page = kDocs.getChildFile ("man/bandwarden-render.1").loadFileAsString().replace ("\\-", "-");
    for (const auto& name : matches (page, R"((?:^|[\s(])(--?[a-z][a-z-]*))"))
        inPage.insert (name);

    EXPECT_EQ (inGuide, listed) << "the guide's renderer chapters";
    EXPECT_EQ (inPage, listed) << "bandwarden-render(1)";
#endif
}

TEST (Manual, EveryPictureItShowsIsASmallPng)
{
    const auto pictures = matches (guide(), R"(!\[[^\]]*\]\(([^)]+)\))");
    ASSERT_FALSE (pictures.empty());
    for (const auto& path : pictures)
    {
        const auto file = kDocs.getChildFile (path);
        ASSERT_TRUE (file.existsAsFile()) << path;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << path;
        EXPECT_TRUE (bytes.getSize() > 8 && std::memcmp (bytes.getData(), "\x89PNG\r\n\x1a\n", 8) == 0) << path;
        // A picture as the screen gives it is three to four times larger; the repository keeps
        // them with a reduced palette (scripts/manual-pictures.sh).
        EXPECT_LE (bytes.getSize(), (size_t) 150 * 1024) << path;
    }
}

// Links inside the guide lead to one of its headings. Anchors are ASCII, because GitHub and
// Python-Markdown (the HTML rendering) treat letters like ä differently.
TEST (Manual, InternalLinksLeadToItsHeadings)
{
    const auto text = guide();
    std::set<std::string> anchors;
    for (const auto& heading : matches (text, R"((?:^|\n)#+ ([^\n]+))"))
    {
        std::string slug;
        for (const char c : juce::String (heading).toLowerCase().toStdString())
            if (std::isalnum ((unsigned char) c) || c == '-' || (c & 0x80) != 0)
                slug += c;
            else if (c == ' ')
                slug += '-';
        anchors.insert (slug);
    }
    const auto links = matches (text, R"(\]\(#([^)]+)\))");
    ASSERT_FALSE (links.empty());
    for (const auto& link : links)
    {
        EXPECT_TRUE (anchors.count (link) > 0) << "#" << link << " leads to no heading";
        EXPECT_TRUE (juce::String (link).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")) << "#" << link;
    }
}
