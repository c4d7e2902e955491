// Stem names as users and attackers have them: long, beyond the Basic Multilingual Plane, not UTF-8
// at all, or with a line feed in them. Every one renders; the plug-in gets a track name every host
// can pass, the output file keeps the stem's whole name, and no name writes a line of its own into
// the report, the log or a message.
#include "tests/support/TestEnvironment.h"
#include "tests/tools/AudioFiles.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace
{
juce::File freshFolder (const juce::String& name)
{
    auto folder = bw::test::homeFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// A juce::String that holds exactly these bytes, valid UTF-8 or not.
juce::String bytes (const std::string& raw)
{
    return juce::String::fromUTF8 (raw.data(), (int) raw.size());
}

std::string raw (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// A short stereo stem under a file name of any bytes: written under a plain name, then renamed.
bool writeStem (const juce::File& folder, const std::string& fileName)
{
    const auto plain = folder.getChildFile ("plain.wav");
    if (! bw::test::writeWav (plain, bw::test::testSignal (2, 4800, 48000.0, 3), 48000.0, 16))
        return false;
    std::error_code error;
    std::filesystem::rename (raw (plain), raw (folder) + "/" + fileName, error);
    return ! error;
}

// The framework's directory listing misreads a file name that is not UTF-8 (a stray continuation
// byte can even make it write past what it allocated for the name), and the test's HOME is removed
// through it at exit: a folder that holds such names is removed byte for byte first.
struct RemovedAtEnd
{
    std::string path;
    ~RemovedAtEnd()
    {
        std::error_code error;
        std::filesystem::remove_all (path, error);
    }
};

bool isFile (const std::string& path)
{
    struct stat info = {};
    return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();
    return lines;
}

const std::string kReplacement = "\xef\xbf\xbd"; // U+FFFD
const std::string kGuitar = "\xf0\x9f\x8e\xb8";  // U+1F3B8, two UTF-16 units
const std::string kUmlaut = "\xc3\xa4";          // two bytes, one UTF-16 unit

struct NameCase
{
    const char* what;
    std::string stem;      // the stem's file name without ".wav"
    std::string output;    // the processed file's name without ".wav"
    std::string trackName; // what the plug-in received, as its log line shows it
};

const NameCase kNames[] = {
    { "130 characters", repeated ("A", 130), repeated ("A", 130), repeated ("A", 127) },
    // 250 bytes: its pending file's name would be longer than a file name may be.
    { "250 bytes in 128 characters", "Vocal " + repeated (kUmlaut, 122), "Vocal " + repeated (kUmlaut, 122),
      "Vocal " + repeated (kUmlaut, 121) },
    { "a character of two units across unit 127", repeated ("g", 126) + kGuitar, repeated ("g", 126) + kGuitar,
      repeated ("g", 126) },
    { "bytes that are no UTF-8", "Bass\xff\xfe", "Bass" + kReplacement + kReplacement,
      "Bass" + kReplacement + kReplacement },
    { "a stray continuation byte", "Pad\x80", "Pad" + kReplacement, "Pad" + kReplacement },
    { "a line feed", "Kick\nAUTOPRESET 'x' -> Kick", "Kick\nAUTOPRESET 'x' -> Kick", "Kick\\nAUTOPRESET 'x' -> Kick" },
};
} // namespace

TEST (RenderNames, EveryNameRendersAndThePluginGetsWhatEveryHostCanPass)
{
    const auto work = freshFolder ("names");
    const RemovedAtEnd removed{ raw (work) };
    const auto home = work.getChildFile ("home");
    const auto out = work.getChildFile ("out");
    juce::StringArray args{ "--quiet", "--out", out.getFullPathName() };
    for (const auto& c : kNames)
    {
        ASSERT_TRUE (writeStem (work, c.stem + ".wav")) << c.what;
        args.add (bytes (raw (work) + "/" + c.stem + ".wav"));
    }

    const auto run = bw::test::runTool (work.getChildFile ("logs"), args, { "HOME=" + home.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto log = home.getChildFile (".config/Logs/Kolvane/Bandwarden.log").loadFileAsString();
    for (const auto& c : kNames)
    {
        SCOPED_TRACE (c.what);
        const auto output = raw (out) + "/stems/" + c.output + ".wav";
        EXPECT_TRUE (isFile (output)) << output;
        EXPECT_TRUE (bw::test::readAudio (juce::File (bytes (output))).ok);
        EXPECT_TRUE (log.contains (bytes ("] AUTOPRESET '" + c.trackName + "' -> "))) << log;
    }

    // Nothing hidden is left: neither a pending file nor anything else.
    for (const auto& entry : juce::RangedDirectoryIterator (out, true, "*", juce::File::findFilesAndDirectories))
        EXPECT_FALSE (entry.getFile().getFileName().startsWith (".")) << entry.getFile().getFullPathName();
}

// The report, printed and in report.txt, writes a name as the log does, so a line feed in a stem's
// name shows as \n instead of starting a line that looks like the report's own.
TEST (RenderNames, ALineFeedInANameWritesNoLineOfItsOwn)
{
    const auto work = freshFolder ("feed");
    const auto out = work.getChildFile ("out");
    const std::string forged = "Kick\nMixe: Spitze original +0.0 dBFS";
    ASSERT_TRUE (writeStem (work, forged + ".wav"));
    ASSERT_TRUE (writeStem (work, "Bass.wav"));

    const auto run = bw::test::runTool (work.getChildFile ("logs"),
                                        { "--out", out.getFullPathName(), bytes (raw (work) + "/" + forged + ".wav"),
                                          work.getChildFile ("Bass.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto report = out.getChildFile ("report.txt").loadFileAsString();
    for (const auto& text : { report, run.out })
    {
        int mixLines = 0;
        for (const auto& line : linesOf (text))
            mixLines += line.startsWith ("Mixe:") ? 1 : 0;
        EXPECT_EQ (mixLines, 1) << text;
        EXPECT_TRUE (text.contains ("  Kick\\nMixe: Spitze original +0.0 dBFS ")) << text;
    }
}

// A refusal names the file as the log would write it: one line, whatever the name holds.
TEST (RenderNames, AMessageNamingAFileStaysOneLine)
{
    const auto work = freshFolder ("message");
    const std::string notAudio = raw (work) + "/Not\naudio\x01.wav";
    ASSERT_TRUE (juce::File (bytes (notAudio)).replaceWithText ("not audio"));
    const struct
    {
        const char* what;
        std::string stem;
        int exitCode;
    } cases[] = {
        { "a missing stem", raw (work) + "/Missing\nbandwarden-render: fertig.wav", 3 },
        { "a stem that is no audio", notAudio, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = bw::test::runTool (work.getChildFile ("logs"),
                                            { "--out", work.getChildFile ("out").getFullPathName(), bytes (c.stem) });
        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        ASSERT_EQ (run.errLines().size(), 1) << run.err;
        EXPECT_TRUE (run.errLines()[0].startsWith ("bandwarden-render: ")) << run.err;
        const auto shown = bytes (c.stem).replace ("\n", "\\n").replace ("\x01", "\\x01");
        EXPECT_TRUE (run.errLines()[0].contains (shown)) << run.err;
    }
}
