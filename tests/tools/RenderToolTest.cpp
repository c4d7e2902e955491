// bandwarden-render as a user runs it: a child process that hosts the real VST3, reads stems and
// writes processed stems, mixes, a report and a picture.
#include "common/FileInFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/AudioFiles.h"
#include "tests/tools/ToolProcess.h"

#include "presets/FactoryPresets.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <csignal>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using bw::test::readAudio;
using bw::test::runTool;

// A fresh folder per test inside the test process's temporary HOME.
juce::File freshFolder (const juce::String& name)
{
    auto folder = bw::test::homeFolder().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::String path (const juce::File& f)
{
    return f.getFullPathName();
}

// Every file below a folder, hidden ones (the renderer's pending files) included.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// The temporary file a run writes for a result, whatever its random part; waits up to 12 s.
juce::File awaitPendingFile (const juce::File& folder, const juce::String& resultName)
{
    for (int i = 0; i < 600; ++i)
    {
        const auto found = folder.findChildFiles (juce::File::findFiles, false, "." + resultName + ".part-*");
        if (! found.isEmpty())
            return found.getFirst();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return {};
}

juce::String reportLineFor (const juce::String& report, const juce::String& stem)
{
    juce::StringArray lines;
    lines.addLines (report);
    for (const auto& line : lines)
        if (line.startsWith ("  " + stem + " "))
            return line;
    return {};
}

float presetMaxCut (const char* name)
{
    for (const auto& p : bw::kFactoryPresets)
        if (juce::String (p.name) == name)
            return p.maxCut;
    return -1.0f;
}
} // namespace

// The demo session through the real plug-in: the kick (Priority, 10) and the bass (Priority, 7)
// collide in the lowest bands, so the bass yields by its preset's maximum cut there while the kick
// passes untouched; the pad (Auto) gives way to the voice in the mids.
TEST (RenderTool, DemoDucksTheBassUnderTheKickByItsMaxCutAndLeavesTheKickAlone)
{
    const auto work = freshFolder ("demo");
    const auto out = work.getChildFile ("out");
    const auto run = runTool (work, { "--demo", "--demo-seconds", "4", "--quiet", "--out", path (out) });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.isEmpty()) << "--quiet prints no report";
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    auto original = [&] (const char* stem)
    { return readAudio (out.getChildFile ("originals").getChildFile (juce::String (stem) + ".wav")); };
    auto processed = [&] (const char* stem)
    { return readAudio (out.getChildFile ("stems").getChildFile (juce::String (stem) + ".wav")); };

    const auto kickIn = original ("Kick"), kickOut = processed ("Kick");
    const auto bassIn = original ("Bass"), bassOut = processed ("Bass");
    ASSERT_TRUE (kickIn.ok && kickOut.ok && bassIn.ok && bassOut.ok);
    const double rate = bassIn.sampleRate;
    const int settled = (int) rate; // the first second holds the attack of the cut
    const int end = bassIn.audio.getNumSamples();

    // 40-184 Hz: the lowest eight bands, where kick and bass meet.
    const double bassDrop = bw::test::bandEnergyDb (bassIn.audio, rate, 40.0, 184.0, settled, end) -
                            bw::test::bandEnergyDb (bassOut.audio, rate, 40.0, 184.0, settled, end);
    const float maxCut = presetMaxCut ("Bass");
    EXPECT_GT (bassDrop, maxCut - 1.5) << "the bass must yield by about its max cut";
    EXPECT_LT (bassDrop, maxCut + 0.5) << "never more than its max cut";

    const double kickChange = bw::test::bandEnergyDb (kickOut.audio, rate, 40.0, 18000.0, 0, end) -
                              bw::test::bandEnergyDb (kickIn.audio, rate, 40.0, 18000.0, 0, end);
    EXPECT_NEAR (kickChange, 0.0, 0.1) << "the higher priority keeps its level";
    EXPECT_LT (bw::test::maxDifference (kickOut.audio, kickIn.audio), 1.0e-5f) << "and its waveform, in time";

    // The voice sings from the second bar (2 s) on: the pad, which in Auto mode yields to whatever is
    // louder, gives way in the mids (849 Hz to 3.9 kHz) clearly more while it sings than before.
    const auto padIn = original ("Pad"), padOut = processed ("Pad");
    ASSERT_TRUE (padIn.ok && padOut.ok);
    auto padDropDb = [&] (double fromSeconds, double toSeconds)
    {
        const int from = (int) (fromSeconds * rate), to = (int) (toSeconds * rate);
        return bw::test::bandEnergyDb (padIn.audio, rate, 849.0, 3900.0, from, to) -
               bw::test::bandEnergyDb (padOut.audio, rate, 849.0, 3900.0, from, to);
    };
    const double whileSinging = padDropDb (2.3, 4.0);
    EXPECT_GT (whileSinging, 3.0);
    EXPECT_GT (whileSinging - padDropDb (0.3, 2.0), 1.5);

    const auto report = out.getChildFile ("report.txt").loadFileAsString();
    for (const char* stem : { "Kick", "Bass", "Pad", "Vocal" })
    {
        const auto line = reportLineFor (report, stem);
        EXPECT_TRUE (line.contains (juce::String (stem) + " ")) << "preset named after the stem: " << line;
        EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("automatisch aus dem Namen"))) << line;
    }
    EXPECT_TRUE (reportLineFor (report, "Kick").contains ("Priority"));
    EXPECT_TRUE (reportLineFor (report, "Pad").contains ("Auto"));
    EXPECT_TRUE (report.contains (juce::String::fromUTF8 ("Kick \xe2\x86\x94 Bass")));

    const auto picture = juce::ImageFileFormat::loadFrom (out.getChildFile ("report.png"));
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 1280);

    EXPECT_EQ (filesBelow (out).joinIntoString (" "),
               "mix-original.wav mix-processed.wav originals/Bass.wav originals/Kick.wav originals/Pad.wav "
               "originals/Vocal.wav report.png report.txt stems/Bass.wav stems/Kick.wav stems/Pad.wav "
               "stems/Vocal.wav");
}

// The plug-in measures its transform plans before an offline render starts and keeps them as wisdom
// in the user's folder: the first render measures them, the second takes the same ones from the
// wisdom, and the two write the same files, byte for byte (the report names its bus and folder).
TEST (RenderTool, TwoRendersOfOneUserAreTheSameFileForFile)
{
    const auto work = freshFolder ("repeat");
    const auto wisdom = bw::test::homeFolder().getChildFile (".config/Kolvane/Bandwarden/fftw.wisdom");
    wisdom.deleteFile();
    juce::File outs[2];
    for (int i = 0; i < 2; ++i)
    {
        outs[i] = work.getChildFile ("out" + juce::String (i));
        const auto run = runTool (work, { "--demo", "--demo-seconds", "3", "--quiet", "--out", path (outs[i]) });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (wisdom.existsAsFile()) << "the first render leaves its measured plans";
    }
    const auto files = filesBelow (outs[0]);
    EXPECT_EQ (files, filesBelow (outs[1]));
    for (const auto& name : files)
    {
        if (name == "report.txt")
            continue;
        EXPECT_TRUE (outs[0].getChildFile (name).hasIdenticalContentTo (outs[1].getChildFile (name))) << name;
    }
}

// With amount 0 an instance changes nothing, so its output must be its input again: same length,
// same channels, and in time to the sample, whatever the block size and the latency of the level.
struct AlignmentCase
{
    const char* name;
    int blockSize;
    const char* quality;
};

void PrintTo (const AlignmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolAlignment : public testing::TestWithParam<AlignmentCase>
{
};

TEST_P (RenderToolAlignment, IdentityStemsComeOutEqualToTheirInput)
{
    const auto& c = GetParam();
    const auto work = freshFolder (juce::String ("align-") + c.name);
    constexpr double rate = 44100.0;
    // Lengths that are no multiple of any block size; a mono and a stereo stem.
    const auto keys = bw::test::testSignal (2, 57331, rate, 1);
    const auto lead = bw::test::testSignal (1, 40009, rate, 2);
    ASSERT_TRUE (bw::test::writeWav (work.getChildFile ("Keys.wav"), keys, rate, 32));
    ASSERT_TRUE (bw::test::writeWav (work.getChildFile ("Lead.wav"), lead, rate, 32));

    const auto out = work.getChildFile ("out");
    const auto run = runTool (work, { "--quiet", "--out", path (out), "--block", juce::String (c.blockSize),
                                      "--quality", c.quality, "--param", "Keys:amount=0", "--param", "Lead:amount=0",
                                      path (work.getChildFile ("Keys.wav")), path (work.getChildFile ("Lead.wav")) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    for (const auto* input : { &keys, &lead })
    {
        const auto name = input == &keys ? "Keys" : "Lead";
        SCOPED_TRACE (name);
        const auto result = readAudio (out.getChildFile ("stems").getChildFile (juce::String (name) + ".wav"));
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.sampleRate, rate);
        ASSERT_EQ (result.audio.getNumChannels(), input->getNumChannels());
        ASSERT_EQ (result.audio.getNumSamples(), input->getNumSamples());
        EXPECT_LT (bw::test::maxDifference (result.audio, *input), 1.0e-6f) << "the transform only rounds";
        EXPECT_GT (bw::test::maxDifference (result.audio, *input, 1), 0.01f) << "a one-sample shift must show";
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndLevels, RenderToolAlignment,
                          testing::Values (AlignmentCase{ "Eco256", 256, "eco" },
                                           AlignmentCase{ "Standard300", 300, "standard" },
                                           AlignmentCase{ "Hq1024", 1024, "hq" }),
                          [] (const auto& test) { return std::string (test.param.name); });

// Stems as users keep them, each session of two in one format: every one renders, and with
// amount 0 each processed stem is what libsndfile decodes from its file, sample for sample and
// to the last frame, with no warning.
struct StemFormat
{
    const char* name;
    const char* extension;
    int format; // SF_FORMAT_*
    bool lossy;
};

void PrintTo (const StemFormat& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolFormats : public testing::TestWithParam<StemFormat>
{
};

TEST_P (RenderToolFormats, TwoStemSessionRendersAsDecoded)
{
    const auto& c = GetParam();
    const auto work = freshFolder (juce::String ("format-") + c.name);
    constexpr double rate = 48000.0; // the one rate Opus takes besides its low ones
    const juce::File inputs[] = { work.getChildFile (juce::String ("Keys.") + c.extension),
                                  work.getChildFile (juce::String ("Lead.") + c.extension) };
    ASSERT_TRUE (bw::test::writeSoundFile (inputs[0], bw::test::testSignal (2, 24000, rate, 1), rate, c.format));
    ASSERT_TRUE (bw::test::writeSoundFile (inputs[1], bw::test::testSignal (1, 17001, rate, 2), rate, c.format));

    const auto out = work.getChildFile ("out");
    const auto run = runTool (work, { "--quiet", "--out", path (out), "--param", "Keys:amount=0", "--param",
                                      "Lead:amount=0", path (inputs[0]), path (inputs[1]) });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << run.err;

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName());
        const auto decoded = readAudio (input);
        const auto result =
            readAudio (out.getChildFile ("stems").getChildFile (input.getFileNameWithoutExtension() + ".wav"));
        ASSERT_TRUE (decoded.ok && result.ok);
        EXPECT_EQ (result.sampleRate, rate);
        ASSERT_EQ (result.audio.getNumChannels(), decoded.audio.getNumChannels());
        ASSERT_EQ (result.audio.getNumSamples(), decoded.audio.getNumSamples());
        if (! c.lossy)
        {
            ASSERT_EQ (decoded.audio.getNumSamples(), input == inputs[0] ? 24000 : 17001);
        }
        EXPECT_LT (bw::test::maxDifference (result.audio, decoded.audio), 1.0e-6f) << "the transform only rounds";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, RenderToolFormats,
                          testing::Values (StemFormat{ "Flac24", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false },
                                           StemFormat{ "OggVorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true },
                                           StemFormat{ "OggOpus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true },
                                           StemFormat{ "W64Pcm16", "w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, false },
                                           StemFormat{ "CafPcm24", "caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, false },
                                           StemFormat{ "CafAlac24", "caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_24, false },
                                           StemFormat{ "Rf64Float", "wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, false },
                                           StemFormat{ "AiffCFloat", "aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false },
                                           StemFormat{ "WavFloat64", "wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, false },
                                           StemFormat{ "WavExtensiblePcm24", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
                                                       false },
                                           StemFormat{ "AiffPcm16", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false }),
                          [] (const auto& test) { return std::string (test.param.name); });

// A stem's file name is only ever a name inside the output folder, whatever it starts with.
TEST (RenderTool, StemNamedLikeAHomePathStaysInTheOutputFolder)
{
    const auto work = freshFolder ("tilde");
    const auto stem = bw::fileInFolder (work, "~Take.wav");
    ASSERT_TRUE (bw::test::writeWav (stem, bw::test::testSignal (2, 4800, 48000.0, 3), 48000.0, 24));

    juce::MemoryBlock before;
    ASSERT_TRUE (stem.loadFileAsData (before));

    // Run from the stem's own folder: a name taken as a relative path would land on the input.
    const auto out = work.getChildFile ("out");
    const auto run = runTool (work, { "--quiet", "--out", path (out), path (stem) });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (bw::fileInFolder (out.getChildFile ("stems"), "~Take.wav").existsAsFile());
    juce::MemoryBlock after;
    ASSERT_TRUE (stem.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the input stem was overwritten";
}

// Overrides come after the automatic preset; the report reads back what each instance ended with.
TEST (RenderTool, OverridesReplaceTheAutomaticPresetAndAreReadBack)
{
    const auto work = freshFolder ("overrides");
    constexpr double rate = 48000.0;
    for (const char* stem : { "Bass", "Kick", "Vocal" })
        ASSERT_TRUE (bw::test::writeWav (work.getChildFile (juce::String (stem) + ".wav"),
                                         bw::test::testSignal (2, 24000, rate, 3), rate, 24));

    const auto out = work.getChildFile ("out");
    const auto run =
        runTool (work, { "--out", path (out), "--preset", "Bass=lead", "--param", "Kick:maxCut=3", "--param",
                         "Vocal:rangeHi=1.5k", "--param", "Vocal:mode=Auto", path (work.getChildFile ("Bass.wav")),
                         path (work.getChildFile ("Kick.wav")), path (work.getChildFile ("Vocal.wav")) });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << "no progress bar when not on a terminal: " << run.err;
    EXPECT_EQ (run.out, out.getChildFile ("report.txt").loadFileAsString()) << "the terminal gets the report file";

    const auto bass = reportLineFor (run.out, "Bass");
    EXPECT_TRUE (bass.contains ("Lead")) << bass;
    EXPECT_TRUE (bass.contains (juce::String::fromUTF8 ("Überschreibung"))) << bass;
    const auto kick = reportLineFor (run.out, "Kick");
    EXPECT_TRUE (kick.contains ("Custom")) << kick;
    EXPECT_TRUE (kick.contains ("3.0 dB")) << kick;
    const auto vocal = reportLineFor (run.out, "Vocal");
    EXPECT_TRUE (vocal.contains ("Custom")) << vocal;
    EXPECT_TRUE (vocal.contains ("Auto")) << vocal;
    // Text goes through the parameter's own conversion: "1.5k" is 1500 Hz.
    EXPECT_TRUE (vocal.contains ("1.5 kHz")) << vocal;
}

// Each bad input fails with one line on standard error that names the culprit, its own exit code,
// and no file under a final name nor a pending one; an earlier result stays as it was.
struct BadInput
{
    const char* name;
    int exitCode;
    // Prepares the work folder and returns the arguments and the text the message must contain.
    std::function<std::pair<juce::StringArray, juce::String> (const juce::File& work)> setup;
};

void PrintTo (const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolRefuses : public testing::TestWithParam<BadInput>
{
};

namespace
{
juce::File stem (const juce::File& work, const char* name, double rate = 48000.0, int channels = 2, int samples = 4800)
{
    const auto file = work.getChildFile (name);
    bw::test::writeWav (file, bw::test::testSignal (channels, samples, rate, 4), rate, 16);
    return file;
}

struct BadSample
{
    int frame, channel;
    float value;
};

// A 32-bit float stem, the only kind that can carry NaN or infinity.
juce::File floatStem (const juce::File& work, const char* name, int channels, std::initializer_list<BadSample> bad)
{
    auto audio = bw::test::testSignal (channels, 4800, 48000.0, 5);
    for (const auto& b : bad)
        audio.setSample (b.channel, b.frame, b.value);
    const auto file = work.getChildFile (name);
    bw::test::writeWav (file, audio, 48000.0, 32);
    return file;
}

juce::StringArray withOut (const juce::File& work, juce::StringArray args)
{
    args.insert (0, "--out");
    args.insert (1, path (work.getChildFile ("out")));
    return args;
}

const BadInput kBadInputs[] = {
    { "MissingStem", 3,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { path (stem (w, "Kick.wav")), path (w.getChildFile ("Bass.wav")) }),
                            path (w.getChildFile ("Bass.wav")) };
      } },
    { "FolderAsStem", 3,
      [] (const juce::File& w)
      {
          w.getChildFile ("Pad.wav").createDirectory();
          return std::pair{ withOut (w, { path (w.getChildFile ("Pad.wav")) }), path (w.getChildFile ("Pad.wav")) };
      } },
    // Opening a FIFO would wait for a writer for ever.
    { "FifoAsStem", 3,
      [] (const juce::File& w)
      {
          const auto fifo = w.getChildFile ("Live.wav");
          mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
          return std::pair{ withOut (w, { path (fifo) }), path (fifo) };
      } },
    { "TextAsStem", 4,
      [] (const juce::File& w)
      {
          w.getChildFile ("Vocal.wav").replaceWithText ("no audio in here");
          return std::pair{ withOut (w, { path (stem (w, "Kick.wav")), path (w.getChildFile ("Vocal.wav")) }),
                            path (w.getChildFile ("Vocal.wav")) };
      } },
    // An encoding nobody keeps stems in: its decoder is never reached.
    { "ImaAdpcmWav", 4,
      [] (const juce::File& w)
      {
          const auto file = w.getChildFile ("Old.wav");
          bw::test::writeSoundFile (file, bw::test::testSignal (2, 4800, 48000.0, 4), 48000.0,
                                    SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
          return std::pair{ withOut (w, { path (file) }),
                            path (file) + juce::String::fromUTF8 (": WAV-Datei in einer Kodierung, die der "
                                                                  "Renderer nicht liest") };
      } },
    { "NotAnAudioFormat", 4,
      [] (const juce::File& w)
      {
          const auto file = w.getChildFile ("Take.au");
          bw::test::writeSoundFile (file, bw::test::testSignal (2, 4800, 48000.0, 4), 48000.0,
                                    SF_FORMAT_AU | SF_FORMAT_PCM_16);
          return std::pair{ withOut (w, { path (file) }),
                            path (file) + juce::String::fromUTF8 (": kein Audioformat, das sich lesen lässt") };
      } },
    { "EmptyWav", 4,
      [] (const juce::File& w)
      {
          bw::test::writeWav (w.getChildFile ("Snare.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 16);
          return std::pair{ withOut (w, { path (w.getChildFile ("Snare.wav")) }), path (w.getChildFile ("Snare.wav")) };
      } },
    { "ThreeChannels", 4,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { path (stem (w, "Surround.wav", 48000.0, 3)) }),
                            path (w.getChildFile ("Surround.wav")) };
      } },
    // An extensible header with a speaker mask for three channels that declares 300: refused by
    // the count, before any audio is read.
    { "ThreeHundredChannelsBeyondTheSpeakerMask", 4,
      [] (const juce::File& w)
      {
          const auto file = stem (w, "Atmos.wav", 48000.0, 3);
          bw::test::patchChunk (file, "fmt ", 8, 0xFFFEu | (300u << 16), false); // format tag, channels
          return std::pair{ withOut (w, { path (file) }), path (file) + juce::String::fromUTF8 (": 300 Kanäle") };
      } },
    // One bad sample turns a whole window of the plug-in's output into NaN and the mixes into
    // silence: the first one is named, whichever channel holds it.
    { "NanInAStem", 4,
      [] (const juce::File& w)
      {
          const auto pad = floatStem (w, "Pad.wav", 2,
                                      { { 3000, 0, std::numeric_limits<float>::infinity() },
                                        { 2345, 1, std::numeric_limits<float>::quiet_NaN() } });
          return std::pair{ withOut (w, { path (stem (w, "Kick.wav")), path (pad) }),
                            path (pad) + ": Frame 2345 (Kanal 2) ist NaN" };
      } },
    { "InfinityInTheLastFrame", 4,
      [] (const juce::File& w)
      {
          const auto lead = floatStem (w, "Lead.wav", 1, { { 4799, 0, -std::numeric_limits<float>::infinity() } });
          return std::pair{ withOut (w, { path (lead) }), path (lead) + ": Frame 4799 (Kanal 1) ist -unendlich" };
      } },
    // A 64-bit sample beyond the range of float becomes infinite when read as float.
    { "Float64BeyondFloat", 4,
      [] (const juce::File& w)
      {
          const auto file = w.getChildFile ("Huge.wav");
          SF_INFO info{};
          info.samplerate = 48000;
          info.channels = 2;
          info.format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE;
          std::vector<double> frames (2 * 4800, 0.25);
          frames[2 * 1234 + 1] = 1.0e300;
          if (auto* out = sf_open (path (file).toRawUTF8(), SFM_WRITE, &info))
          {
              sf_writef_double (out, frames.data(), 4800);
              sf_close (out);
          }
          return std::pair{ withOut (w, { path (file) }), path (file) + ": Frame 1234 (Kanal 2) ist +unendlich" };
      } },
    { "MixedSampleRates", 5,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { path (stem (w, "Kick.wav", 48000.0)), path (stem (w, "Bass.wav", 44100.0)) }),
                            path (w.getChildFile ("Bass.wav")) + ": Abtastrate 44100 Hz weicht von 48000 Hz" };
      } },
    { "SixtyFiveStems", 6,
      [] (const juce::File& w)
      {
          juce::StringArray args;
          for (int i = 0; i < 65; ++i)
              args.add (path (stem (w, ("Stem" + juce::String (i) + ".wav").toRawUTF8(), 48000.0, 1, 64)));
          return std::pair{ withOut (w, args), path (w.getChildFile ("Stem64.wav")) };
      } },
    { "OutputIsAFile", 7,
      [] (const juce::File& w)
      {
          w.getChildFile ("taken").replaceWithText ("a file");
          return std::pair{ juce::StringArray{ "--out", path (w.getChildFile ("taken")), path (stem (w, "Kick.wav")) },
                            path (w.getChildFile ("taken")) };
      } },
    { "OutputBelowAFile", 7,
      [] (const juce::File& w)
      {
          w.getChildFile ("taken").replaceWithText ("a file");
          return std::pair{ juce::StringArray{ "--out", path (w.getChildFile ("taken/render")),
                                               path (stem (w, "Kick.wav")) },
                            path (w.getChildFile ("taken/render")) };
      } },
    { "PluginMissing", 8,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (
                                w, { "--plugin", path (w.getChildFile ("Nothing.vst3")), path (stem (w, "Kick.wav")) }),
                            path (w.getChildFile ("Nothing.vst3")) };
      } },
    { "PluginNotAPlugin", 8,
      [] (const juce::File& w)
      {
          w.getChildFile ("Fake.vst3").replaceWithText ("not a plug-in");
          return std::pair{ withOut (w,
                                     { "--plugin", path (w.getChildFile ("Fake.vst3")), path (stem (w, "Kick.wav")) }),
                            path (w.getChildFile ("Fake.vst3")) };
      } },
    // The output folder is the input's folder under another name: its stems/Kick.wav is the input.
    { "OutputReachesTheInputThroughASymlink", 2,
      [] (const juce::File& w)
      {
          const auto song = w.getChildFile ("song");
          const auto kick = song.getChildFile ("stems/Kick.wav");
          kick.getParentDirectory().createDirectory();
          bw::test::writeWav (kick, bw::test::testSignal (2, 4800, 48000.0, 4), 48000.0, 16);
          song.createSymbolicLink (w.getChildFile ("out"), false);
          return std::pair{ withOut (w, { path (kick) }), path (kick) +
                                                              juce::String::fromUTF8 (": würde von der Ausgabedatei ") +
                                                              path (w.getChildFile ("out/stems/Kick.wav")) +
                                                              juce::String::fromUTF8 (" überschrieben") };
      } },
    { "UnknownOption", 2,
      [] (const juce::File& w) {
          return std::pair{ withOut (w, { "--louder", path (stem (w, "Kick.wav")) }), juce::String ("--louder") };
      } },
    { "OverrideForAnUnknownStem", 2,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { "--preset", "Snare=Kick", path (stem (w, "Kick.wav")) }),
                            juce::String ("Snare") };
      } },
    // 2^32 + 512: a reader that wraps round at the int range would take it for blocks of 512.
    { "BlockSizeBeyondTheIntRange", 2,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { "--block", "4294967808", path (stem (w, "Kick.wav")) }),
                            juce::String ("4294967808") };
      } },
    { "UnparsableParameterText", 2,
      [] (const juce::File& w)
      {
          return std::pair{ withOut (w, { "--param", "Kick:maxCut=deep", path (stem (w, "Kick.wav")) }),
                            juce::String ("deep") };
      } },
};
} // namespace

TEST_P (RenderToolRefuses, WithOneLineNamingTheCulpritAndNoPartialFile)
{
    const auto& c = GetParam();
    const auto work = freshFolder (juce::String ("bad-") + c.name);
    auto [args, culprit] = c.setup (work);

    // An earlier result in the default output folder, which a failed run must not touch.
    const auto earlier = work.getChildFile ("out/report.txt");
    const bool outIsFolder = args.indexOf (path (work.getChildFile ("out"))) >= 0;
    if (outIsFolder)
    {
        ASSERT_TRUE (earlier.create().wasOk() && earlier.replaceWithText ("earlier run"));
    }
    const auto before = filesBelow (work);

    const auto run = runTool (work.getChildFile ("logs"), args);
    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    const auto lines = run.errLines();
    ASSERT_EQ (lines.size(), 1) << run.err;
    EXPECT_TRUE (lines[0].startsWith ("bandwarden-render: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (culprit)) << lines[0] << "\nshould name " << culprit;
    EXPECT_TRUE (run.out.isEmpty());

    auto after = filesBelow (work);
    after.removeString ("logs/tool-out.txt");
    after.removeString ("logs/tool-err.txt");
    EXPECT_EQ (after.joinIntoString (" "), before.joinIntoString (" ")) << "no new or pending file";
    if (outIsFolder)
    {
        EXPECT_EQ (earlier.loadFileAsString(), "earlier run");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderToolRefuses, testing::ValuesIn (kBadInputs),
                          [] (const auto& test) { return std::string (test.param.name); });

// Ctrl-C in the middle of a render: the run ends with its own code, removes its pending files and
// leaves the results of the earlier run in place.
TEST (RenderTool, InterruptedRunLeavesTheEarlierResultAndNoPendingFile)
{
    const auto work = freshFolder ("interrupt");
    const auto out = work.getChildFile ("out");
    const auto earlierStem = out.getChildFile ("stems/Kick.wav");
    ASSERT_TRUE (earlierStem.create().wasOk() && earlierStem.replaceWithText ("earlier kick"));

    bw::test::ToolProcess process (work.getChildFile ("logs"));
    ASSERT_TRUE (process.start ({ "--demo", "--demo-seconds", "120", "--quiet", "--out", path (out) }));

    // The processed stems are pending once the render loop runs.
    ASSERT_TRUE (awaitPendingFile (out.getChildFile ("stems"), "Kick.wav").existsAsFile());
    ASSERT_TRUE (process.signal (SIGINT));

    const auto run = process.wait();
    EXPECT_EQ (run.exitCode, 130);
    ASSERT_EQ (run.errLines().size(), 1) << run.err;
    EXPECT_TRUE (run.errLines()[0].contains ("abgebrochen"));
    EXPECT_EQ (earlierStem.loadFileAsString(), "earlier kick");
    EXPECT_EQ (filesBelow (out).joinIntoString (" "), "stems/Kick.wav");
}

// The renderer's own bus is private to the run and gone afterwards; with --shared-bus it joins the
// bus it is given and leaves it for the instances that still use it.
TEST (RenderTool, RemovesItsPrivateBusAndLeavesASharedOne)
{
    const auto work = freshFolder ("bus");
    const auto privateRun =
        runTool (work, { "--demo", "--demo-seconds", "1", "--quiet", "--out", path (work.getChildFile ("a")) });
    ASSERT_EQ (privateRun.exitCode, 0) << privateRun.err;
    struct stat info;
    EXPECT_NE (stat (("/dev/shm/bw-render-" + std::to_string (privateRun.pid)).c_str(), &info), 0);
    EXPECT_TRUE (work.getChildFile ("a/report.txt")
                     .loadFileAsString()
                     .contains ("/bw-render-" + juce::String ((int) privateRun.pid)));

    const auto shared = bw::test::uniqueBusName ("shared");
    const auto sharedRun = runTool (
        work, { "--demo", "--demo-seconds", "1", "--quiet", "--shared-bus", "--out", path (work.getChildFile ("b")) },
        { "KLVN_BW_BUS=" + juce::String (shared) });
    ASSERT_EQ (sharedRun.exitCode, 0) << sharedRun.err;
    EXPECT_EQ (stat (("/dev/shm" + shared).c_str(), &info), 0) << "the shared bus stays";
    EXPECT_TRUE (work.getChildFile ("b/report.txt").loadFileAsString().contains (juce::String (shared)));
}

// Whatever ends a run, its private bus does not outlive it: the name is removed as soon as every
// instance has mapped the object, so even SIGKILL leaves nothing in /dev/shm. (That the instances
// still duck each other after the name is gone is what the demo test shows.)
TEST (RenderTool, KilledRunLeavesNoBusBehind)
{
    const auto work = freshFolder ("killed");
    const auto out = work.getChildFile ("out");
    bw::test::ToolProcess process (work.getChildFile ("logs"));
    ASSERT_TRUE (process.start ({ "--demo", "--demo-seconds", "120", "--quiet", "--out", path (out) }));
    const auto bus = "/bw-render-" + std::to_string (process.pid());

    // Pending stems: every instance exists and the render loop runs.
    ASSERT_TRUE (awaitPendingFile (out.getChildFile ("stems"), "Kick.wav").existsAsFile());
    ASSERT_TRUE (process.signal (SIGKILL));
    EXPECT_EQ (process.wait().exitCode, 128 + SIGKILL);

    struct stat info;
    const bool left = stat (("/dev/shm" + bus).c_str(), &info) == 0;
    if (left)
        shm_unlink (bus.c_str());
    EXPECT_FALSE (left) << bus << " outlived the killed run";
}

// Someone who may write to the output folder plants links where a run used to put its temporary
// files (the result's name and the pid, both easy to guess) and at the final names. The run
// writes through none of them: the files they point at stay as they were, and every result is a
// file of its own.
TEST (RenderTool, LinksPlantedInTheOutputFolderLeadNowhere)
{
    const auto work = freshFolder ("planted");
    const auto out = work.getChildFile ("out");
    const auto victim = work.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("precious"));
    const juce::StringArray results{ "stems/Kick.wav",    "stems/Bass.wav",     "stems/Pad.wav",
                                     "stems/Vocal.wav",   "originals/Kick.wav", "mix-original.wav",
                                     "mix-processed.wav", "report.txt",         "report.png" };
    ASSERT_TRUE (out.getChildFile ("stems").createDirectory() && out.getChildFile ("originals").createDirectory());

    bw::test::ToolProcess process (work.getChildFile ("logs"));
    ASSERT_TRUE (process.start ({ "--demo", "--demo-seconds", "2", "--quiet", "--out", path (out) }));
    const auto pid = juce::String ((int) process.pid());
    for (const auto& result : results)
    {
        const auto file = out.getChildFile (result);
        ASSERT_TRUE (
            victim.createSymbolicLink (file.getSiblingFile ("." + file.getFileName() + ".part-" + pid), false));
    }
    ASSERT_TRUE (victim.createSymbolicLink (out.getChildFile ("stems/Kick.wav"), false));

    const auto run = process.wait();
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (victim.loadFileAsString(), "precious");
    for (const auto& result : results)
    {
        const auto file = out.getChildFile (result);
        EXPECT_TRUE (file.existsAsFile() && ! file.isSymbolicLink()) << result;
    }
    EXPECT_TRUE (readAudio (out.getChildFile ("stems/Kick.wav")).ok);
}

// A header that claims more audio than the file holds (a forged length, or a file cut short) is
// not believed: the stem is rendered for what the file holds, with a warning on standard error
// and in the report. Under a cap of 2 GB address space, which a believed 4 GB claim would break.
struct ShortStem
{
    const char* name;
    const char* file;
    juce::int64 claimed, held;
    // Writes the file; false when that failed.
    std::function<bool (const juce::File&)> make;
};

void PrintTo (const ShortStem& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolShortStems : public testing::TestWithParam<ShortStem>
{
};

namespace
{
constexpr juce::uint32 kHugeClaimBytes = 0xFFFFFFF0u;
constexpr int kStereo16Bytes = 4;

// A run on one stem in a 2 GB address space, which a believed claim of gigabytes breaks.
bw::test::ToolRun renderUnderTwoGigabytes (const juce::File& work, const juce::File& input, const juce::File& out)
{
    bw::test::ToolProcess process (work.getChildFile ("logs"));
    process.limitAddressSpace ((juce::int64) 2 << 30);
    if (! process.start ({ "--quiet", "--out", path (out), path (input) }))
    {
        bw::test::ToolRun failed;
        failed.err = "the renderer did not start";
        return failed;
    }
    return process.wait();
}

bool cutLastFrames (const juce::File& file, int frames)
{
    return bw::test::cutFile (file, file.getSize() - frames * kStereo16Bytes);
}

// FLAC keeps its length in STREAMINFO, 36 bits behind the sample rate, channels and bit depth
// (from byte 21 of the file, low nibble, on): the claim is written there.
bool claimFlacFrames (const juce::File& file, juce::uint64 frames)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 26)
        return false;
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

const ShortStem kShortStems[] = {
    { "WavDataChunkClaimsFourGigabytes", "Claim.wav", kHugeClaimBytes / kStereo16Bytes, 100,
      [] (const juce::File& f)
      {
          return bw::test::writeWav (f, bw::test::testSignal (2, 100, 48000.0, 6), 48000.0, 16) &&
                 bw::test::patchChunk (f, "data", 4, kHugeClaimBytes, false);
      } },
    { "WavCutShort", "Cut.wav", 4800, 3000,
      [] (const juce::File& f)
      {
          return bw::test::writeWav (f, bw::test::testSignal (2, 4800, 48000.0, 6), 48000.0, 16) &&
                 cutLastFrames (f, 1800);
      } },
    // AIFF states the length twice, frames in COMM and bytes in SSND (after its offset and block
    // size fields); the claim is the smaller.
    { "AiffClaimsFourGigabytes", "Claim.aiff", (kHugeClaimBytes - 8) / kStereo16Bytes, 100,
      [] (const juce::File& f)
      {
          return bw::test::writeAiff (f, bw::test::testSignal (2, 100, 48000.0, 6), 48000.0, 16) &&
                 bw::test::patchChunk (f, "COMM", 10, 0x7FFFFFF0u, true) &&
                 bw::test::patchChunk (f, "SSND", 4, kHugeClaimBytes, true);
      } },
    { "AiffCutShort", "Cut.aiff", 4800, 3000,
      [] (const juce::File& f)
      {
          return bw::test::writeAiff (f, bw::test::testSignal (2, 4800, 48000.0, 6), 48000.0, 16) &&
                 cutLastFrames (f, 1800);
      } },
    // A compressed stream is believed no further than it decodes.
    { "FlacStreamInfoClaimsTwoToThe35Frames", "Claim.flac", (juce::int64) 1 << 35, 4800,
      [] (const juce::File& f)
      {
          return bw::test::writeSoundFile (f, bw::test::testSignal (2, 4800, 48000.0, 6), 48000.0,
                                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16) &&
                 claimFlacFrames (f, (juce::uint64) 1 << 35);
      } },
};
} // namespace

TEST_P (RenderToolShortStems, AreRenderedForWhatTheFileHoldsWithAWarning)
{
    const auto& c = GetParam();
    const auto work = freshFolder (juce::String ("short-") + c.name);
    const auto input = work.getChildFile (c.file);
    ASSERT_TRUE (c.make (input));

    const auto out = work.getChildFile ("out");
    const auto run = renderUnderTwoGigabytes (work, input, out);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto warning = path (input) + juce::String::fromUTF8 (": der Kopf verspricht ") + juce::String (c.claimed) +
                         juce::String::fromUTF8 (" Samples, die Datei enthält nur ") + juce::String (c.held);
    ASSERT_EQ (run.errLines().size(), 1) << run.err;
    EXPECT_TRUE (run.errLines()[0].startsWith ("bandwarden-render: Warnung: " + warning)) << run.errLines()[0];
    const auto report = out.getChildFile ("report.txt").loadFileAsString();
    EXPECT_TRUE (report.contains ("Warnungen:\n  " + warning)) << report;

    const auto stem =
        readAudio (out.getChildFile ("stems").getChildFile (input.getFileNameWithoutExtension() + ".wav"));
    ASSERT_TRUE (stem.ok);
    EXPECT_EQ (stem.audio.getNumSamples(), c.held);
}

INSTANTIATE_TEST_SUITE_P (Headers, RenderToolShortStems, testing::ValuesIn (kShortStems),
                          [] (const auto& test) { return std::string (test.param.name); });

// The lengths of the other chunks are not believed either: a 'smpl' chunk behind the audio that
// claims 118 MB of sample loops in a file of a few hundred bytes is read for what the file holds.
// Believed, it took minutes and gigabytes to open; under the cap of 2 GB it would not open at all.
TEST (RenderTool, MetadataChunkClaimingMoreThanTheFileHoldsIsReadForWhatItHolds)
{
    const auto work = freshFolder ("smpl-claim");
    const auto input = work.getChildFile ("Loop.wav");
    ASSERT_TRUE (bw::test::writeWav (input, bw::test::testSignal (2, 100, 48000.0, 7), 48000.0, 16));
    constexpr juce::uint32 kClaim = 0x07070707u;
    juce::MemoryOutputStream smpl;
    smpl.write ("smpl", 4);
    smpl.writeInt ((int) kClaim);
    for (int field = 0; field < 7; ++field) // manufacturer .. SMPTE offset
        smpl.writeInt (0);
    smpl.writeInt ((int) kClaim); // the number of sample loops
    smpl.writeInt (0);
    ASSERT_TRUE (input.appendData (smpl.getData(), smpl.getDataSize()));
    ASSERT_TRUE (bw::test::patchChunk (input, "RIFF", 4, (juce::uint32) (input.getSize() - 8), false));

    const auto out = work.getChildFile ("out");
    const auto run = renderUnderTwoGigabytes (work, input, out);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto stem = readAudio (out.getChildFile ("stems/Loop.wav"));
    ASSERT_TRUE (stem.ok);
    EXPECT_EQ (stem.audio.getNumSamples(), 100);
}

// AIFF headers that no writer produces: sample widths the format has no decoder for, channel
// counts of nothing or thousands, sample rates that are no number of samples per second, a frame
// count far past the audio behind it. Each is refused with its reason (exit 4) or read for what
// it holds, within 2 GB: never a crash, a hang, a huge allocation or a non-finite sample.
struct ForgedAiff
{
    const char* name;
    bw::test::AiffHeader header;
    juce::int64 cutTo; // bytes the file is cut to; -1 leaves it whole
    int exitCode;
    const char* reason; // what the one line says after the file name; or, for exit 0, nothing
    int heldFrames;     // for exit 0: the frames rendered
};

void PrintTo (const ForgedAiff& c, std::ostream* os)
{
    *os << c.name;
}

class RenderToolForgedAiff : public testing::TestWithParam<ForgedAiff>
{
};

namespace
{
bw::test::AiffHeader aiff (int channels, juce::uint32 frames, int bits, std::array<juce::uint8, 10> rate, int ssndBytes)
{
    return { channels, frames, bits, rate, ssndBytes };
}

const auto k48k = bw::test::extended80 (48000.0L);
constexpr const char* kUnreadableAiff = "AIFF-Datei mit unbrauchbarem Kopf oder nicht unterstützter Kodierung";
constexpr const char* kUnusableRate = "unbrauchbare Abtastrate";

const ForgedAiff kForgedAiffs[] = {
    // COMM alone, cut inside its sample rate: 36 bytes.
    { "ZeroBitsAndNoAudio", aiff (2, 40472, 0, k48k, -1), 36, 4, kUnreadableAiff, 0 },
    { "ZeroBits", aiff (2, 100, 0, k48k, 400), -1, 4, kUnreadableAiff, 0 },
    { "SevenBits", aiff (2, 100, 7, k48k, 400), -1, 4, kUnreadableAiff, 0 },
    { "ThirtyThreeBits", aiff (2, 100, 33, k48k, 1000), -1, 4, kUnreadableAiff, 0 },
    { "TwoHundredFiftyFiveBits", aiff (2, 100, 255, k48k, 6400), -1, 4, kUnreadableAiff, 0 },
    { "NoChannels", aiff (0, 100, 16, k48k, 400), -1, 4, kUnreadableAiff, 0 },
    { "SixtyFiveThousandChannels", aiff (65535, 100, 16, k48k, 400), -1, 4, kUnreadableAiff, 0 },
    { "RateZero", aiff (2, 100, 16, bw::test::extended80 (0.0L), 400), -1, 4, kUnusableRate, 0 },
    { "RateInfinite", aiff (2, 100, 16, bw::test::extended80 (0.0L, bw::test::Extended80::infinity), 400), -1, 4,
      kUnusableRate, 0 },
    { "RateNaN", aiff (2, 100, 16, bw::test::extended80 (0.0L, bw::test::Extended80::nan), 400), -1, 4, kUnusableRate,
      0 },
    { "RateBeyondTwoToThe32", aiff (2, 100, 16, bw::test::extended80 (8589934592.0L), 400), -1, 4, kUnusableRate, 0 },
    // The sound data says 100 frames: that is what the file holds, and what it claims.
    { "FourBillionFrames", aiff (2, 0xffffffffu, 16, k48k, 400), -1, 0, "", 100 },
};
} // namespace

TEST_P (RenderToolForgedAiff, IsRefusedWithItsReasonOrReadForWhatItHolds)
{
    const auto& c = GetParam();
    const auto work = freshFolder (juce::String ("aiff-") + c.name);
    const auto input = work.getChildFile ("Forged.aiff");
    ASSERT_TRUE (bw::test::writeForgedAiff (input, c.header));
    if (c.cutTo >= 0)
    {
        ASSERT_TRUE (bw::test::cutFile (input, c.cutTo));
    }

    const auto out = work.getChildFile ("out");
    const auto run = renderUnderTwoGigabytes (work, input, out);
    ASSERT_EQ (run.exitCode, c.exitCode) << run.err;
    if (c.exitCode != 0)
    {
        ASSERT_EQ (run.errLines().size(), 1) << run.err;
        EXPECT_TRUE (run.errLines()[0].startsWith ("bandwarden-render: " + path (input) + ": " +
                                                   juce::String::fromUTF8 (c.reason)))
            << run.errLines()[0];
        EXPECT_FALSE (out.getChildFile ("stems").exists());
        return;
    }
    const auto stem = readAudio (out.getChildFile ("stems/Forged.wav"));
    ASSERT_TRUE (stem.ok);
    ASSERT_EQ (stem.audio.getNumSamples(), c.heldFrames);
    for (int ch = 0; ch < stem.audio.getNumChannels(); ++ch)
        for (int i = 0; i < stem.audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (stem.audio.getSample (ch, i))) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Headers, RenderToolForgedAiff, testing::ValuesIn (kForgedAiffs),
                          [] (const auto& test) { return std::string (test.param.name); });
