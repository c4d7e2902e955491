// Pictures of the plug-in window as a host shows it: loads the built VST3 through JUCE's hosting,
// runs a kick, a bass, a vocal and a Master instance on a private bus with live audio, opens the
// editor of a Track and of the Master instance in a window and captures the X screen.
//
//   bw_editor_shots [output folder, default out/screenshots] [path to Bandwarden.vst3]
//
// Needs an X display (xvfb-run -a -s "-screen 0 1600x1000x24") and ImageMagick's `import`.
// The user's folders and the default bus are never touched: HOME points to a temporary folder
// and the bus is /bw-shots-<pid>, removed again at the end.

#include "tools/editor_shots/ShotSignals.h"
#include "tools/host/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

struct TrackSetup
{
    const char* name; // reported as the host track name; picks the factory preset
    bw::shots::ShotSignal::Kind signal;
};

// The automatic preset gives Kick priority 10 over Bass 7, so the bass ducks under the kick.
const TrackSetup kTracks[] = {
    { "Kick", bw::shots::ShotSignal::Kind::kick },
    { "Bass", bw::shots::ShotSignal::Kind::bass },
    { "Vocal", bw::shots::ShotSignal::Kind::vocal },
    { "Master", bw::shots::ShotSignal::Kind::silence },
};
constexpr int kBassTrack = 1;
constexpr int kMasterTrack = 3;

struct Shot
{
    int track;
    int width, height;
    const char* file;
};

const Shot kShots[] = {
    { kBassTrack, 720, 420, "editor-track.png" },
    { kMasterTrack, 720, 420, "editor-master.png" },
    { kBassTrack, 1280, 760, "editor-track-large.png" },
    { kMasterTrack, 640, 380, "editor-master-small.png" },
};

// JUCE installs its forgiving X error handler only in JUCEApplications. Without a window manager
// some atoms JUCE asks for do not exist, and Xlib's default handler would end the process on the
// first BadAtom; errors are harmless for pictures, so they are ignored.
int ignoreXError (void*, void*)
{
    return 0;
}

void installXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (&ignoreXError);
}

void pump (int ms)
{
    bw::host::runMessageLoopFor (ms);
}

// The audio side of the session: every instance gets its signal block by block, paced at
// real time, on a thread of its own as in a host.
class AudioPump : public juce::Thread
{
public:
    AudioPump() : juce::Thread ("shots audio") {}

    void add (juce::AudioPluginInstance& plugin, bw::shots::ShotSignal::Kind kind)
    {
        plugins.push_back (&plugin);
        signals.emplace_back (kind, kSampleRate);
    }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer midi;
        const double blockMs = 1000.0 * kBlockSize / kSampleRate;
        double due = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            for (size_t i = 0; i < plugins.size(); ++i)
            {
                signals[i].render (buffer);
                midi.clear();
                plugins[i]->processBlock (buffer, midi);
            }
            due += blockMs;
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
        }
    }

private:
    std::vector<juce::AudioPluginInstance*> plugins;
    std::vector<bw::shots::ShotSignal> signals;
};

// A plain window around the hosted editor; there is no window manager under Xvfb.
class ShotWindow : public juce::DocumentWindow
{
public:
    explicit ShotWindow (const juce::String& title) :
        juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override {}
};

bool capture (juce::Rectangle<int> screenArea, const juce::File& file)
{
    file.deleteFile();
    const auto geometry = juce::String (screenArea.getWidth()) + "x" + juce::String (screenArea.getHeight()) + "+" +
                          juce::String (screenArea.getX()) + "+" + juce::String (screenArea.getY());

    // ImageMagick reads the X framebuffer, which includes the plug-in's native child window;
    // xwd is the fallback where import is missing.
    const juce::StringArray attempts[] = {
        { "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() },
        { "/bin/sh", "-c",
          "xwd -root -silent | convert xwd:- -crop " + geometry + " +repage '" + file.getFullPathName() + "'" },
    };
    for (const auto& command : attempts)
    {
        juce::ChildProcess process;
        if (process.start (command) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0 &&
            file.getSize() > 0)
            return true;
    }
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance (juce::AudioPluginFormatManager& manager,
                                                         const juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = manager.createPluginInstance (description, kSampleRate, kBlockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "bw_editor_shots: no instance: %s\n", error.toRawUTF8());
        return nullptr;
    }
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    plugin->prepareToPlay (kSampleRate, kBlockSize);
    return plugin;
}

bool takeShot (juce::AudioPluginInstance& plugin, const Shot& shot, const juce::File& folder)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "bw_editor_shots: the plug-in has no editor\n");
        return false;
    }

    ShotWindow window (juce::String ("Bandwarden ") + kTracks[shot.track].name);
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    pump (400);

    if (editor->getWidth() != shot.width || editor->getHeight() != shot.height)
    {
        editor->setSize (shot.width, shot.height);
        window.setContentComponentSize (shot.width, shot.height);
    }
    // Long enough for the spectrum's smoothing and the peak hold to settle on the live audio.
    pump (1200);

    const auto file = folder.getChildFile (shot.file);
    const bool ok = capture (editor->getScreenBounds(), file);
    if (ok)
        std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), editor->getWidth(), editor->getHeight());
    else
        std::fprintf (stderr, "bw_editor_shots: could not capture %s\n", file.getFullPathName().toRawUTF8());

    window.clearContentComponent();
    window.setVisible (false);
    editor.reset();
    pump (100);
    return ok;
}

int run (const juce::File& folder, const juce::String& vst3Path)
{
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    manager.getFormat (0)->findAllTypesForFile (found, vst3Path);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "bw_editor_shots: no VST3 plug-in in %s\n", vst3Path.toRawUTF8());
        return 1;
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    AudioPump audio;
    for (const auto& track : kTracks)
    {
        auto plugin = loadInstance (manager, *found.getFirst());
        if (plugin == nullptr)
            return 1;
        juce::AudioProcessor::TrackProperties properties;
        properties.name = track.name;
        plugin->updateTrackProperties (properties);
        audio.add (*plugin, track.signal);
        plugins.push_back (std::move (plugin));
    }

    audio.startThread();
    // The automatic presets follow the track names after 600 ms; the levels need a moment too.
    pump (1500);

    folder.createDirectory();
    int failures = 0;
    for (const auto& shot : kShots)
        failures += takeShot (*plugins[(size_t) shot.track], shot, folder) ? 0 : 1;

    audio.stopThread (2000);
    for (auto& plugin : plugins)
        plugin->releaseResources();
    plugins.clear();
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "bw_editor_shots: needs an X display, e.g. xvfb-run -a -s \"-screen 0 1600x1000x24\"\n");
        return 2;
    }

    // Before anything loads the plug-in: its bus, log and preset folder stay private to this run.
    const std::string busName = "/bw-shots-" + std::to_string (getpid());
    setenv ("KLVN_BW_BUS", busName.c_str(), 1);
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("bw-shots-home-" + juce::String (getpid()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        installXErrorHandler();
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto folder = cwd.getChildFile (argc > 1 ? argv[1] : "out/screenshots");
        const juce::String vst3 =
            argc > 2 ? cwd.getChildFile (argv[2]).getFullPathName() : juce::String (BW_DEFAULT_VST3);
        result = run (folder, vst3);
    }

    shm_unlink (busName.c_str());
    home.deleteRecursively();
    return result;
}
