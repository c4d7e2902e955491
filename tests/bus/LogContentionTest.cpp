#include "tests/bus/ChildDriver.h"
#include "tests/bus/LogTestSupport.h"
#include "tests/child/SelfCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bw::test::ChildDriver;
using bw::test::oldLines;
using bw::test::withHome;

const std::string kMarker = "--- log gekuerzt (neueste ~256 KB behalten) ---";

// Three processes flood the log while a fourth, starting in the middle of it, cuts the file.
// Every flood line checks itself, so a torn or interleaved line shows; each writer numbers its
// lines, so a line lost while the file was replaced shows as a gap. Lines cut away as older than
// the kept tail can only be a writer's earliest ones.
TEST (LogContention, LinesAppendedWhileAnotherProcessCutsTheLogAreKeptWhole)
{
    const auto home = bw::test::freshHome ("flood");
    const auto log = bw::test::logFileUnder (home);
    const std::vector<std::string> writers{ "A", "B", "C" };
    const int linesPerWriter = 30000;

    // Each writer's first line comes before the log is large: their once-per-process check is
    // spent, so only the fourth process will cut.
    std::vector<std::unique_ptr<ChildDriver>> flooders;
    for (const auto& w : writers)
    {
        flooders.push_back (std::make_unique<ChildDriver> (withHome (home)));
        ASSERT_EQ (flooders.back()->ask ("log warmup " + w), "ok");
    }
    const auto old = oldLines (3 * 1048576);
    ASSERT_TRUE (log.appendData (old.data(), old.size()));
    const auto startSize = log.getSize();

    for (size_t i = 0; i < writers.size(); ++i)
        flooders[i]->send ("flood " + writers[i] + " " + std::to_string (linesPerWriter));

    // Cut only once the floods have written more than the kept tail, so that nothing from before
    // them can survive and the cut falls in the middle of the flood.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (log.getSize() < startSize + 512 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ChildDriver cutter (withHome (home));
    EXPECT_EQ (cutter.ask ("log CUTTER"), "ok");

    for (auto& f : flooders)
        EXPECT_EQ (f->readLine (60000).value_or ("<no answer>"), "done");

    const auto bytes = bw::test::readBytes (log);
    ASSERT_FALSE (bytes.empty());
    EXPECT_EQ (bytes.back(), '\n');

    const std::regex lineShape (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[pid \d+\] (.*))");
    std::map<std::string, std::vector<int>> seen;
    int markers = 0, cutterLines = 0, otherLines = 0, floodLinesAfterCut = 0;
    size_t lineNumber = 0;
    for (size_t start = 0; start < bytes.size(); ++lineNumber)
    {
        auto end = bytes.find ('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const auto line = bytes.substr (start, end - start);
        start = end + 1;

        if (line == kMarker)
        {
            EXPECT_EQ (lineNumber, 0u) << "marker not on the first line";
            ++markers;
            continue;
        }
        std::smatch m;
        std::string writer;
        int seq = -1;
        if (std::regex_match (line, m, lineShape) && bw::test::parseFloodMessage (m[1].str(), writer, seq))
        {
            seen[writer].push_back (seq);
            floodLinesAfterCut += cutterLines;
        }
        else if (std::regex_match (line, m, lineShape) && m[1].str() == "CUTTER")
            ++cutterLines;
        else if (++otherLines <= 5)
            ADD_FAILURE() << "line " << lineNumber << " is not a whole line: '" << line.substr (0, 200) << "'";
    }

    EXPECT_EQ (markers, 1);
    EXPECT_EQ (cutterLines, 1);
    EXPECT_EQ (otherLines, 0) << "torn lines, or lines older than the kept tail";
    EXPECT_GT (floodLinesAfterCut, 0) << "the cut did not fall in the middle of the flood";

    for (const auto& w : writers)
    {
        SCOPED_TRACE ("writer " + w);
        const auto& seqs = seen[w];
        ASSERT_FALSE (seqs.empty());
        EXPECT_EQ (seqs.back(), linesPerWriter - 1);
        int gaps = 0;
        for (size_t i = 1; i < seqs.size(); ++i)
            if (seqs[i] != seqs[i - 1] + 1 && ++gaps <= 5)
                ADD_FAILURE() << "after line " << seqs[i - 1] << " comes " << seqs[i];
        EXPECT_EQ (gaps, 0);
    }

    for (auto& f : flooders)
        EXPECT_TRUE (f->finish());
    EXPECT_TRUE (cutter.finish());
}
} // namespace
