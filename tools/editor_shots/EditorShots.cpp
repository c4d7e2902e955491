// Pictures of the plug-in window as a host shows it: loads the built VST3 through JUCE's hosting,
// runs a session of Track instances and a Master instance on a private bus with live audio, opens
// their editors in a window and captures the X screen.
//
//   bw_editor_shots [--manual] [output folder, default out/screenshots] [path to Bandwarden.vst3]
//
// Without --manual: a kick, a bass, a vocal and a Master; the editor of the bass and of the Master
// at the default, the largest and the smallest window size. With --manual: the session the user's
// guide walks through (kick, bass, pad, vocal and a Master); the editor of the bass and of the
// Master, the bus health panel of a large window on its own, and the preset menu as a click on
// the preset box opens it.
//
// Needs an X display (xvfb-run -a -s "-screen 0 1600x1000x24") and ImageMagick's `import`.
// The user's folders and the default bus are never touched: HOME points to a temporary folder
// and the bus is /bw-shots-<pid>, removed again at the end.

#include "tools/editor_shots/ShotSignals.h"
#include "tools/editor_shots/XScreen.h"
#include "tools/host/MessageLoop.h"

#include "editor/EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

using Kind = bw::shots::ShotSignal::Kind;

struct TrackSetup
{
    const char* name; // reported as the host track name; picks the factory preset
    Kind signal;
};

// What a picture shows of the window.
enum class View
{
    editor,     // the whole editor
    busHealth,  // the bus health panel alone
    presetMenu, // the right part of the header with the preset menu open below it
};

struct Shot
{
    int track; // index into the session's tracks
    int width, height;
    View view;
    const char* file;
};

struct Session
{
    std::vector<TrackSetup> tracks;
    std::vector<Shot> shots;
};

// The automatic presets give Kick priority 10 over Bass 7, so the bass ducks under the kick.
Session defaultSession()
{
    return { { { "Kick", Kind::kick }, { "Bass", Kind::bass }, { "Vocal", Kind::vocal }, { "Master", Kind::silence } },
             { { 1, 720, 420, View::editor, "editor-track.png" },
               { 3, 720, 420, View::editor, "editor-master.png" },
               { 1, 1280, 760, View::editor, "editor-track-large.png" },
               { 3, 640, 380, View::editor, "editor-master-small.png" } } };
}

// The user's guide's session: Kick, Bass and Vocal in priority mode (10, 7, 9), the Pad in
// automatic mode, and a Master. The menu picture is taken in a window tall enough to hold the
// whole menu, so that nothing but the window lies behind it.
Session manualSession()
{
    return { { { "Kick", Kind::kick },
               { "Bass", Kind::bass },
               { "Pad", Kind::pad },
               { "Vocal", Kind::vocal },
               { "Master", Kind::silence } },
             { { 1, 720, 420, View::editor, "editor-track.png" },
               { 4, 720, 420, View::editor, "editor-master.png" },
               { 1, 1280, 760, View::busHealth, "bus-health.png" },
               { 1, 720, 760, View::presetMenu, "preset-menu.png" } } };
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

    void add (juce::AudioPluginInstance& plugin, Kind kind)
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

// The screen area a picture shows. The hosted editor is the plug-in's window at its own size,
// so the editor's layout function says where its parts are.
juce::Rectangle<int> shotArea (const Shot& shot, juce::Rectangle<int> editorOnScreen)
{
    const auto layout = bw::ui::computeEditorLayout (editorOnScreen.getWidth(), editorOnScreen.getHeight());
    const auto origin = editorOnScreen.getPosition();
    switch (shot.view)
    {
        case View::editor:
            break;
        case View::busHealth:
            return layout.busHealth.expanded (layout.header.getX() / 2) + origin;
        case View::presetMenu:
        {
            // The A/B buttons, the preset box and the menu below them, on the window behind.
            const auto popup = bw::shots::largestPopupBounds();
            if (popup.isEmpty())
                return {};
            const auto header = layout.abButtonA.getUnion (layout.presetBox) + origin;
            const int margin = layout.header.getX();
            const int left = juce::jmin (header.getX(), popup.getX()) - margin;
            const int right =
                juce::jmin (juce::jmax (header.getRight(), popup.getRight()) + margin, editorOnScreen.getRight());
            const int bottom = juce::jmin (popup.getBottom() + margin, editorOnScreen.getBottom());
            return { left, editorOnScreen.getY(), right - left, bottom - editorOnScreen.getY() };
        }
    }
    return editorOnScreen;
}

bool takeShot (juce::AudioPluginInstance& plugin, const Shot& shot, const juce::String& title, const juce::File& folder)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "bw_editor_shots: the plug-in has no editor\n");
        return false;
    }

    ShotWindow window ("Bandwarden " + title);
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

    const auto onScreen = editor->getScreenBounds();
    if (shot.view == View::presetMenu)
    {
        const auto box = bw::ui::computeEditorLayout (onScreen.getWidth(), onScreen.getHeight()).presetBox;
        if (! bw::shots::clickAt (box.getCentre() + onScreen.getPosition()))
            std::fprintf (stderr, "bw_editor_shots: no XTest to click the preset box\n");
        pump (800);
    }

    const auto file = folder.getChildFile (shot.file);
    const auto area = shotArea (shot, onScreen);
    const bool ok = ! area.isEmpty() && bw::shots::captureScreen (area, file);
    if (ok)
        std::printf ("%s (%d x %d)\n", file.getFullPathName().toRawUTF8(), area.getWidth(), area.getHeight());
    else
        std::fprintf (stderr, "bw_editor_shots: could not capture %s\n", file.getFullPathName().toRawUTF8());

    // Closing the editor closes a menu it opened.
    window.clearContentComponent();
    window.setVisible (false);
    editor.reset();
    pump (100);
    return ok;
}

int run (const Session& session, const juce::File& folder, const juce::String& vst3Path)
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
    for (const auto& track : session.tracks)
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
    for (const auto& shot : session.shots)
        failures +=
            takeShot (*plugins[(size_t) shot.track], shot, session.tracks[(size_t) shot.track].name, folder) ? 0 : 1;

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

    std::vector<const char*> positional;
    bool manual = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--manual") == 0)
            manual = true;
        else
            positional.push_back (argv[i]);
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
        bw::shots::installXErrorHandler();
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto folder = cwd.getChildFile (positional.size() > 0 ? positional[0] : "out/screenshots");
        const juce::String vst3 =
            positional.size() > 1 ? cwd.getChildFile (positional[1]).getFullPathName() : juce::String (BW_DEFAULT_VST3);
        result = run (manual ? manualSession() : defaultSession(), folder, vst3);
    }

    shm_unlink (busName.c_str());
    home.deleteRecursively();
    return result;
}
