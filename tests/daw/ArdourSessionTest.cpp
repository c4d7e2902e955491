// Bandwarden in a real host: Debian's Ardour 7 builds a session with four tracks named Kick, Bass,
// Pad and Vocal and one instance on each, exports it, reopens and saves it and exports it again
// (tests/daw/ardour_session.sh, on the renderer's demo stems). Each format runs in a process of its
// own, which builds its session once for all of its checks. Skipped when Ardour is not installed.
#include "plugin/Parameters.h"
#include "presets/FactoryPresets.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
struct DawCase
{
    const char* name;
    const char* format;
    const char* bundle;
    const char* presets; // the folder of the VST3's preset files; the LV2's are in its bundle
};

const DawCase kVst3{ "Vst3", "vst3", BW_VST3_PATH, BW_VST3_PRESETS_DIR };
const DawCase kLv2{ "Lv2", "lv2", BW_LV2_PATH, "" };

// Track order of the session, and so of the export's stereo pairs.
const char* const kTracks[] = { "Kick", "Bass", "Pad", "Vocal" };

// The factory preset that build_session.lua chooses in Ardour's preset menu for the bus
// "Strings", whose name would choose "Strings/Brass".
constexpr int kHostPreset = 8;
constexpr const char* kHostPresetBus = "Strings";

// The names under which a host lists the factory presets: a VST3 preset by its file's name, in
// which a "/" is the division slash U+2215.
juce::String presetLabel (const DawCase& c, int index)
{
    const auto name = juce::String::fromUTF8 (bw::kFactoryPresets[index].name);
    return juce::String (c.format) == "vst3" ? name.replace ("/", juce::String::fromUTF8 ("\xe2\x88\x95")) : name;
}

// The one program's name, which no host should list as a preset.
constexpr const char* kProgramName = "Bandwarden";

bool ardourInstalled()
{
    for (const char* tool : { "ardour7-lua", "ardour7-export", "ardour7-new_session" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::File ("/usr/lib/ardour7/ardour-vst3-scanner").existsAsFile();
}

#define REQUIRE_ARDOUR()                                                                                               \
    if (! ardourInstalled())                                                                                           \
    GTEST_SKIP() << "Ardour 7 is not installed (scripts/setup.sh installs it): the DAW test does not run"

struct SessionRun
{
    juce::String failure; // empty when the session was built and exported
    juce::File work;      // the script's folder
    juce::File render;    // the renderer's demo, with the stems in originals/

    juce::File session (const char* snapshot) const
    {
        return work.getChildFile ("bandwarden").getChildFile (juce::String (snapshot) + ".ardour");
    }
    juce::File originals() const { return render.getChildFile ("originals"); }
};

juce::String runCommand (const juce::StringArray& args, int& exitCode)
{
    juce::ChildProcess process;
    if (! process.start (args))
    {
        exitCode = -1;
        return "cannot start " + args[0];
    }
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    exitCode = (int) process.getExitCode();
    return output;
}

// The demo stems, rendered by the renderer, and the session script on them: once per format.
const SessionRun& sessionFor (const DawCase& c)
{
    static std::map<std::string, SessionRun> runs;
    if (auto found = runs.find (c.format); found != runs.end())
        return found->second;

    SessionRun run;
    run.work = bw::test::homeFolder().getChildFile (juce::String ("ardour-") + c.format);
    run.render = bw::test::homeFolder().getChildFile (juce::String ("render-") + c.format);
    int exitCode = 0;
    auto output = runCommand ({ BW_RENDER_TOOL, "--demo", "--quiet", "--out", run.render.getFullPathName() }, exitCode);
    if (exitCode != 0)
        run.failure = "bandwarden-render --demo failed:\n" + output;
    else
    {
        juce::StringArray labels;
        for (int i = 0; i < bw::kNumFactoryPresets; ++i)
            labels.add (presetLabel (c, i));
        labels.add (kProgramName);
        const auto labelFile = bw::test::homeFolder().getChildFile (juce::String ("preset-labels-") + c.format);
        labelFile.replaceWithText (labels.joinIntoString ("\n") + "\n", false, false, "\n");
        juce::StringArray args{ "bash",
                                BW_DAW_SCRIPT,
                                c.format,
                                c.bundle,
                                run.originals().getFullPathName(),
                                run.work.getFullPathName(),
                                labelFile.getFullPathName() };
        if (*c.presets != 0)
            args.add (c.presets);
        output = runCommand (args, exitCode);
        if (exitCode != 0)
            run.failure = "ardour_session.sh failed:\n" + output;
    }
    return runs.emplace (c.format, run).first->second;
}

// The plug-in's own state of the instance on a track, as the saved session holds it: the
// PARAMETERS tree inside the VST3 chunk, or inside the LV2 state file Ardour wrote beside it.
std::map<juce::String, double> savedParameters (const juce::File& sessionFile, const juce::String& track)
{
    std::map<juce::String, double> values;
    const auto session = juce::XmlDocument::parse (sessionFile);
    if (session == nullptr)
        return values;
    const auto* routes = session->getChildByName ("Routes");
    const auto* route = routes != nullptr ? routes->getChildByAttribute ("name", track) : nullptr;
    const auto* plugin = route != nullptr ? route->getChildByAttribute ("name", "Bandwarden") : nullptr;
    if (plugin == nullptr)
        return values;

    juce::MemoryBlock state;
    if (const auto* vst3 = plugin->getChildByName ("vst3"))
    {
        juce::MemoryOutputStream decoded (state, false);
        if (const auto* chunk = vst3->getChildByName ("chunk"))
            juce::Base64::convertFromBase64 (decoded, chunk->getAllSubText().trim());
    }
    else if (const auto* lv2 = plugin->getChildByName ("lv2"))
    {
        const auto ttl = sessionFile.getParentDirectory()
                             .getChildFile ("plugins")
                             .getChildFile (plugin->getStringAttribute ("id"))
                             .getChildFile (lv2->getStringAttribute ("state-dir"))
                             .getChildFile ("state.ttl")
                             .loadFileAsString();
        const auto text =
            ttl.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        state.fromBase64Encoding (text);
    }

    // The state block is binary around the XML.
    const std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
    const auto begin = bytes.find ("<PARAMETERS"), end = bytes.find ("</PARAMETERS>");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return values;
    const auto xml = juce::String::fromUTF8 (bytes.data() + begin, (int) (end + 13 - begin));
    if (const auto tree = juce::XmlDocument::parse (xml))
        for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

// Ardour's own view of the instance's parameters: the values of its automation controls.
std::map<juce::String, double> hostControls (const juce::File& sessionFile, const juce::String& track)
{
    std::map<juce::String, double> values;
    const auto session = juce::XmlDocument::parse (sessionFile);
    const auto* routes = session != nullptr ? session->getChildByName ("Routes") : nullptr;
    const auto* route = routes != nullptr ? routes->getChildByAttribute ("name", track) : nullptr;
    if (const auto* plugin = route != nullptr ? route->getChildByAttribute ("name", "Bandwarden") : nullptr)
        for (const auto* control : plugin->getChildWithTagNameIterator ("Controllable"))
            if (control->hasAttribute ("value"))
                values[control->getStringAttribute ("name")] = control->getDoubleAttribute ("value");
    return values;
}

double energy (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    return sum;
}

// One track's stereo pair of the eight-channel export, and its input as the track plays it (a
// mono stem on both sides).
juce::AudioBuffer<float> exportedTrack (const juce::AudioBuffer<float>& exported, int track)
{
    juce::AudioBuffer<float> pair (2, exported.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        pair.copyFrom (ch, 0, exported, 2 * track + ch, 0, exported.getNumSamples());
    return pair;
}

juce::AudioBuffer<float> trackInput (const SessionRun& run, int track, int length)
{
    const auto stem = bw::test::readAudio (run.originals().getChildFile (juce::String (kTracks[track]) + ".wav"));
    EXPECT_TRUE (stem.ok && stem.audio.getNumChannels() > 0 && energy (stem.audio) > 0.0) << kTracks[track];
    juce::AudioBuffer<float> pair (2, std::max (length, 1));
    pair.clear();
    for (int ch = 0; ch < 2; ++ch)
        pair.copyFrom (ch, 0, stem.audio, juce::jmin (ch, stem.audio.getNumChannels() - 1), 0,
                       juce::jmin (length, stem.audio.getNumSamples()));
    return pair;
}

// The shift of `out` against `in` (mid signals) with the largest cross-correlation within
// ±maxLag samples, through the FFT.
int bestLag (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int maxLag)
{
    const int length = juce::jmin (in.getNumSamples(), out.getNumSamples());
    int order = 1;
    while ((1 << order) < length + maxLag)
        ++order;
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> a ((size_t) (2 * size)), b ((size_t) (2 * size));
    for (int i = 0; i < length; ++i)
    {
        a[(size_t) i] = in.getSample (0, i) + in.getSample (1, i);
        b[(size_t) i] = out.getSample (0, i) + out.getSample (1, i);
    }
    fft.performRealOnlyForwardTransform (a.data());
    fft.performRealOnlyForwardTransform (b.data());
    for (int k = 0; k < size; ++k) // b · conj (a)
    {
        const float ar = a[(size_t) (2 * k)], ai = a[(size_t) (2 * k + 1)];
        const float br = b[(size_t) (2 * k)], bi = b[(size_t) (2 * k + 1)];
        b[(size_t) (2 * k)] = br * ar + bi * ai;
        b[(size_t) (2 * k + 1)] = bi * ar - br * ai;
    }
    fft.performRealOnlyInverseTransform (b.data());
    int best = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
        if (b[(size_t) ((lag + size) % size)] > b[(size_t) ((best + size) % size)])
            best = lag;
    return best;
}

class ArdourSession : public testing::TestWithParam<DawCase>
{
protected:
    const SessionRun& run() const { return sessionFor (GetParam()); }

    juce::AudioBuffer<float> exported (int which) const
    {
        const auto file = run().work.getChildFile ("export-" + juce::String (which) + ".wav");
        auto loaded = bw::test::readAudio (file);
        EXPECT_TRUE (loaded.ok) << file.getFullPathName();
        EXPECT_EQ (loaded.audio.getNumChannels(), 8) << "one stereo pair per track";
        EXPECT_EQ (loaded.sampleRate, 48000.0);
        return loaded.audio;
    }
};

// Ardour compensates the plug-in's latency: every track comes out where it went in, in the export
// of the built session and in that of the reopened one.
TEST_P (ArdourSession, ExportedTracksLineUpWithTheirInputsToTheSample)
{
    REQUIRE_ARDOUR();
    ASSERT_TRUE (run().failure.isEmpty()) << run().failure;
    for (int which : { 1, 2 })
    {
        const auto mix = exported (which);
        for (int t = 0; t < 4; ++t)
        {
            const auto in = trackInput (run(), t, mix.getNumSamples());
            EXPECT_EQ (bestLag (in, exportedTrack (mix, t), 8192), 0) << kTracks[t] << " in export " << which;
        }
    }
}

// The kick and the bass collide in the lowest bands (40-184 Hz): how much the bass loses there in
// the frames of 4096 samples in which the kick's lows reach within 20 dB of their loudest, after
// the first second, in dB.
double bassLowsDropWhereTheKickPlaysDb (const SessionRun& run, const juce::AudioBuffer<float>& mix, int& frames)
{
    const int length = mix.getNumSamples(), frame = 4096;
    const auto kick = trackInput (run, 0, length), bassIn = trackInput (run, 1, length);
    const auto bassOut = exportedTrack (mix, 1);
    auto lowsDb = [] (const juce::AudioBuffer<float>& audio, int start)
    { return bw::test::bandEnergyDb (audio, 48000.0, 40.0, 184.0, start, start + 4096); };

    double loudestKick = -300.0;
    for (int start = 48000; start + frame <= length; start += frame)
        loudestKick = juce::jmax (loudestKick, lowsDb (kick, start));
    double in = 0.0, out = 0.0;
    frames = 0;
    for (int start = 48000; start + frame <= length; start += frame)
        if (lowsDb (kick, start) > loudestKick - 20.0)
        {
            in += std::pow (10.0, lowsDb (bassIn, start) / 10.0);
            out += std::pow (10.0, lowsDb (bassOut, start) / 10.0);
            ++frames;
        }
    return 10.0 * std::log10 (in / out);
}

// Wherever the kick plays, the bass gives way in the lows, and never by more than its max cut.
TEST_P (ArdourSession, BassLosesItsLowsWhereTheKickPlays)
{
    REQUIRE_ARDOUR();
    ASSERT_TRUE (run().failure.isEmpty()) << run().failure;
    int frames = 0;
    const double dropDb = bassLowsDropWhereTheKickPlaysDb (run(), exported (1), frames);
    const double maxCut = savedParameters (run().session ("bandwarden"), "Bass")["maxCut"];
    std::printf ("%s: the bass loses %.2f dB in the lows over %d frames (its max cut: %.1f dB)\n", GetParam().name,
                 dropDb, frames, maxCut);
    ASSERT_GT (frames, 10);
    EXPECT_GT (dropDb, 2.0);
    EXPECT_LT (dropDb, maxCut + 0.5);
}

// A saved and reopened session restores every instance: the same parameters in the plug-in's
// state and in Ardour's controls, and an export that sounds the same. With one processing thread
// the two exports are as a rule bit-identical; on a heavily loaded machine they have been seen to
// differ by up to -53 dB on the ducked tracks. An instance that lost its settings differs by far
// more than the -40 dB allowed here.
TEST_P (ArdourSession, ReopenedSessionKeepsEveryParameterAndSoundsTheSame)
{
    REQUIRE_ARDOUR();
    ASSERT_TRUE (run().failure.isEmpty()) << run().failure;
    const auto first = exported (1), second = exported (2);
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    for (int t = 0; t < 4; ++t)
    {
        const char* track = kTracks[t];
        const auto saved = savedParameters (run().session ("bandwarden"), track);
        EXPECT_EQ (saved.size(), 13u) << track << ": all parameters in the saved state";
        EXPECT_EQ (savedParameters (run().session ("reopened"), track), saved) << track;
        // Ardour's normalised values may differ in the last bit of a float after the plug-in
        // converted the restored real values back.
        const auto before = hostControls (run().session ("bandwarden"), track);
        const auto after = hostControls (run().session ("reopened"), track);
        EXPECT_EQ (after.size(), before.size()) << track;
        for (const auto& [name, value] : before)
            EXPECT_NEAR (after.count (name) != 0 ? after.at (name) : -1.0, value, 1.0e-6) << track << ": " << name;

        const auto firstTrack = exportedTrack (first, t);
        auto difference = exportedTrack (second, t);
        for (int ch = 0; ch < 2; ++ch)
            difference.addFrom (ch, 0, firstTrack, ch, 0, firstTrack.getNumSamples(), -1.0f);
        const double differenceDb = 10.0 * std::log10 (energy (difference) / energy (firstTrack) + 1.0e-30);
        std::printf ("%s: %s in the reopened session's export: %.1f dB from the first\n", GetParam().name, track,
                     differenceDb);
        EXPECT_LT (differenceDb, -40.0) << track;
    }
}

// A report of build_session.lua: its lines, split at tabs, by their first field.
std::map<juce::String, juce::StringArray> reportOf (const SessionRun& run, const char* name)
{
    std::map<juce::String, juce::StringArray> lines;
    juce::StringArray all;
    all.addLines (run.work.getChildFile (name).loadFileAsString());
    for (const auto& line : all)
        if (line.isNotEmpty())
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", "");
            lines[fields[0]] = fields;
        }
    return lines;
}

// Ardour's preset menu lists every factory preset under its name, the LV2's as factory presets
// (which Ardour offers no deletion for), and nothing named after the single program.
TEST_P (ArdourSession, PresetMenuListsEveryFactoryPreset)
{
    REQUIRE_ARDOUR();
    ASSERT_TRUE (run().failure.isEmpty()) << run().failure;
    const auto presets = reportOf (run(), "presets.txt");
    for (int i = 0; i < bw::kNumFactoryPresets; ++i)
    {
        const auto label = presetLabel (GetParam(), i);
        ASSERT_EQ (presets.count (label), 1u) << label;
        EXPECT_EQ (presets.at (label)[1], "true") << label << " is not in Ardour's preset menu";
        if (juce::String (GetParam().format) == "lv2")
        {
            EXPECT_EQ (presets.at (label)[2], "false") << label << " is listed as a user preset";
        }
    }
    ASSERT_EQ (presets.count (kProgramName), 1u);
    EXPECT_EQ (presets.at (kProgramName)[1], "false") << "the single program is listed as a preset";
}

// The preset chosen in Ardour's menu sets what the editor's preset box sets (quality, mirror and
// delta listening stay at their defaults), the automatic preset of the bus's name does not replace
// it, and the reopened session still holds it.
TEST_P (ArdourSession, APresetChosenInArdourSetsThePresetBoxValuesAndStays)
{
    REQUIRE_ARDOUR();
    ASSERT_TRUE (run().failure.isEmpty()) << run().failure;
    ASSERT_NE (bw::presetIndexForTrackName (kHostPresetBus), kHostPreset);
    std::map<juce::String, double> expected = { { "quality", 1 }, { "mirror", 0 }, { "deltaListen", 0 } };
    const auto values = bw::presetValues (bw::kFactoryPresets[kHostPreset]);
    for (size_t p = 0; p < values.size(); ++p)
        expected[bw::kPresetParamIds[p]] = values[p];
    for (const char* snapshot : { "bandwarden", "reopened" })
    {
        const auto saved = savedParameters (run().session (snapshot), kHostPresetBus);
        ASSERT_EQ (saved.size(), expected.size()) << snapshot;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (saved.at (id), value, 1.0e-3 * std::abs (value) + 1.0e-6) << snapshot << ": " << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ArdourSession, testing::Values (kVst3, kLv2),
                          [] (const testing::TestParamInfo<DawCase>& c) { return std::string (c.param.name); });

// Ardour tells a VST3 the name of its track; the instance picks that track's factory preset and
// the session saves it.
TEST (ArdourVst3Session, EachInstancePicksTheFactoryPresetOfItsTrackName)
{
    REQUIRE_ARDOUR();
    const auto& run = sessionFor (kVst3);
    ASSERT_TRUE (run.failure.isEmpty()) << run.failure;
    for (const char* track : kTracks)
    {
        const int index = bw::presetIndexForTrackName (track);
        ASSERT_GE (index, 0) << track;
        const auto& preset = bw::kFactoryPresets[index];
        const float values[10] = { preset.mode,   preset.role,    preset.priority, preset.amount,  preset.maxCut,
                                   preset.attack, preset.release, preset.rangeLo,  preset.rangeHi, preset.mix };
        const auto saved = savedParameters (run.session ("bandwarden"), track);
        for (int p = 0; p < 10; ++p)
        {
            const auto found = saved.find (bw::kPresetParamIds[p]);
            ASSERT_NE (found, saved.end()) << track << " " << bw::kPresetParamIds[p];
            EXPECT_NEAR (found->second, values[p], 1.0e-3 * std::abs (values[p]) + 1.0e-6)
                << track << " (" << preset.name << "): " << bw::kPresetParamIds[p];
        }
    }
}

// Ardour holds an LV2's parameters as properties, whose controls it sets but never reads back
// from the plug-in (Ardour 7.3 keeps what the plug-in tells it in a cache its controls do not
// show). After Ardour set them, its controls and the plug-in hold the same values.
TEST (ArdourLv2Session, ControlsAndThePlugInHoldTheValuesArdourSet)
{
    REQUIRE_ARDOUR();
    const auto& run = sessionFor (kLv2);
    ASSERT_TRUE (run.failure.isEmpty()) << run.failure;
    const auto controls = reportOf (run, "controls.txt");
    const auto saved = savedParameters (run.session ("bandwarden"), "Keys");
    ASSERT_EQ (controls.size(), (size_t) bw::kNumParameters);
    ASSERT_EQ (saved.size(), (size_t) bw::kNumParameters);
    for (const auto& [id, value] : saved)
    {
        ASSERT_EQ (controls.count (id), 1u) << id;
        EXPECT_NEAR (controls.at (id)[1].getDoubleValue(), value, 1.0e-3 * std::abs (value) + 1.0e-6) << id;
    }
    EXPECT_EQ (saved.at ("amount"), 150.0) << "the values are the ones Ardour set, not the defaults";
}

// In priority mode the bass (7) yields fully to the kick (10): by about its preset's max cut.
TEST (ArdourVst3Session, BassYieldsToTheKickByAboutItsMaxCut)
{
    REQUIRE_ARDOUR();
    const auto& run = sessionFor (kVst3);
    ASSERT_TRUE (run.failure.isEmpty()) << run.failure;
    const auto mix = bw::test::readAudio (run.work.getChildFile ("export-1.wav"));
    ASSERT_TRUE (mix.ok);
    int frames = 0;
    const double dropDb = bassLowsDropWhereTheKickPlaysDb (run, mix.audio, frames);
    EXPECT_GT (dropDb, bw::kFactoryPresets[bw::presetIndexForTrackName ("Bass")].maxCut - 1.5);
}

// The kick's preset has the highest priority: it yields to nobody and passes unchanged, to
// within -100 dB of its own level.
TEST (ArdourVst3Session, KickYieldsToNobodyAndPassesUnchanged)
{
    REQUIRE_ARDOUR();
    const auto& run = sessionFor (kVst3);
    ASSERT_TRUE (run.failure.isEmpty()) << run.failure;
    const auto mix = bw::test::readAudio (run.work.getChildFile ("export-1.wav"));
    ASSERT_TRUE (mix.ok);
    const auto in = trackInput (run, 0, mix.audio.getNumSamples());
    auto residual = exportedTrack (mix.audio, 0);
    for (int ch = 0; ch < 2; ++ch)
        residual.addFrom (ch, 0, in, ch, 0, in.getNumSamples(), -1.0f);
    EXPECT_LT (10.0 * std::log10 (energy (residual) / energy (in) + 1.0e-30), -100.0);
}
} // namespace
