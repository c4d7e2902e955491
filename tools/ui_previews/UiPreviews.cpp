// Renders every display and widget of the editor with representative data into PNG files, so
// a person can look at them without a host: bw_ui_previews [output folder, default ui-previews/]

#include "bus/SharedBus.h"
#include "model/Bands.h"
#include "support/InstanceRows.h"
#include "support/StubProcessor.h"
#include "ui/BusHealthView.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/MatrixView.h"
#include "ui/Palette.h"
#include "ui/SegmentedChoice.h"
#include "ui/TrackSpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
juce::File outputFolder;
// Counts successful saves only; main prints it and derives the exit code from it.
int written = 0;

// Writes one PNG into outputFolder. A failure is reported on stderr and not counted, and the run
// goes on with the next picture.
void save (const juce::Image& image, const juce::String& name)
{
    auto file = outputFolder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file. Without the delete, a second run would put the
    // new PNG behind the old data.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk() && png.writeImageToStream (image, out))
    {
        ++written;
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    else
    {
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
    }
}

// The editor's window background behind a component, as it would appear in the plug-in.
juce::Image render (juce::Component& c, int w, int h)
{
    // The size must be set before painting, because the component lays itself out and draws from
    // its own bounds.
    c.setSize (w, h);
    // The image is 16 pixels larger than the component in both directions, and setOrigin moves the
    // drawing by 8, which leaves an 8 pixel border of window background around it. A 700 x 230
    // view gives a 716 x 246 picture.
    juce::Image image (juce::Image::ARGB, w + 16, h + 16, true);
    juce::Graphics g (image);
    g.fillAll (bw::ui::col::bg);
    g.setOrigin (8, 8);
    // Paints the component and its children straight into the image, so it needs no window.
    c.paintEntireComponent (g, false);
    return image;
}

// Part of the file name, so pictures of both scales can lie side by side. Every scale from 1.5 up
// shares one suffix: a third scale in that range would overwrite the 1.8 pictures.
juce::String suffix (float s)
{
    return s < 1.5f ? "@1x" : "@1.8x";
}

// Scales a design length to whole pixels, rounding to nearest: 22 at 1.8 is 39.6 and becomes 40.
// Sums of scaled parts can therefore differ by a pixel from the scaled sum.
int px (float v, float s)
{
    return juce::roundToInt (v * s);
}

//==============================================================================
// A mix-like own spectrum: a bass bump, a dip in the low mids, presence around 3 kHz.
void trackBands (float* own, float* peers, float* gr)
{
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        const double hz = bw::bandCentreHz (k);
        // Distances are in octaves, so the shapes look symmetric on a logarithmic frequency axis.
        // oct counts from 100 Hz and drives the treble roll-off, which starts 3.3 octaves up, near
        // 985 Hz.
        const double oct = std::log2 (hz / 100.0);
        const double bass = std::log2 (hz / 90.0);
        const double presence = std::log2 (hz / 3000.0);
        // Starts from -30 dB, adds up to 9 dB around 90 Hz and up to 6 dB around 3 kHz, then takes
        // off 4 dB per octave above the roll-off point. At 3 kHz the full 6 dB meets about 6.4 dB
        // of roll-off, so the curve sits near -30.4 dB.
        own[k] = (float) (-30.0 + 9.0 * std::exp (-bass * bass / 2.0) + 6.0 * std::exp (-presence * presence) -
                          4.0 * juce::jmax (0.0, oct - 3.3));
        // A kick drum as the competing peer: loud below 120 Hz, gone above a few kHz.
        const double kick = std::log2 (hz / 60.0);
        // A parabola over octaves: -14 dB at 60 Hz, -17 dB at 120 Hz, -26 dB at 240 Hz. The -120
        // dB floor takes over at about 3.7 kHz.
        peers[k] = (float) juce::jmax (-120.0, -14.0 - 3.0 * kick * kick);
        // The quieter of the two curves, measured from the gate, is what both have in common. The
        // first 8 dB of it cause no reduction, each further dB adds half a dB, and the 12 dB limit
        // is reached at 32 dB of overlap.
        const float overlap = juce::jmin (own[k], peers[k]) - bw::kGateDb;
        gr[k] = juce::jlimit (0.0f, 12.0f, (overlap - 8.0f) * 0.5f);
    }
}

// Saves three pictures: the running view, the same view with the pointer on it, and a view fed
// with silence.
void previewSpectrum (float s)
{
    float own[bw::kNumBands], peers[bw::kNumBands], gr[bw::kNumBands], loud[bw::kNumBands];
    trackBands (own, peers, gr);
    for (int k = 0; k < bw::kNumBands; ++k)
        loud[k] = own[k] + 7.0f * std::sin ((float) k * 0.7f) + 4.0f;

    SpectrumView view;
    view.scale = s;
    // A louder moment a second ago leaves peaks above the current, falling-back curve.
    double t = 10000.0;
    // The loud frame has to go in first, since the view builds its peaks from the order of frames.
    // t is raised before each of the following twelve calls, so they carry the times 10033 to
    // 10396.
    view.pushFrame (loud, peers, gr, t);
    for (int i = 0; i < 12; ++i)
        view.pushFrame (own, peers, gr, t += 33.0);

    const int w = px (700, s), h = px (230, s);
    save (render (view, w, h), "spectrum" + suffix (s));

    // Asks for the plot area with the same size and scale the view was rendered with, so the
    // pointer lands on 1250 Hz at both scales. The view is reused without a new frame, which keeps
    // its curves as they were.
    const auto plot = SpectrumView::plotAreaFor ((float) w, (float) h, s);
    view.hoverX = juce::roundToInt (SpectrumView::xForHz (plot, 1250.0));
    save (render (view, w, h), "spectrum-hover" + suffix (s));

    // The initialiser belongs to zero alone; none and silent hold garbage until the two fills
    // below.
    float none[bw::kNumBands], silent[bw::kNumBands], zero[bw::kNumBands] = {};
    std::fill (std::begin (none), std::end (none), -120.0f);
    std::fill (std::begin (silent), std::end (silent), -120.0f);
    // A fresh view is needed here, as the first one still carries its frames and peaks.
    SpectrumView empty;
    empty.scale = s;
    empty.pushFrame (silent, none, zero, 1000.0);
    save (render (empty, w, h), "spectrum-empty" + suffix (s));
}

//==============================================================================
void setTrack (MatrixTrack& t, const char* name, double centreHz, float peakDb, double widthOct)
{
    // strncpy stops one byte short of the array, so the zeroed last byte is what terminates a long
    // name. Clearing by memset also means MatrixTrack has to stay plain data.
    std::memset (&t, 0, sizeof (t));
    std::strncpy (t.name, name, sizeof (t.name) - 1);
    for (int k = 0; k < bw::kNumBands; ++k)
    {
        // d is the distance from the centre in units of widthOct, so the level is 7.5 dB down at
        // half that width and 30 dB down at the full width. The kick below, 60 Hz at -36 dB with a
        // width of 1.2, reaches -66 dB near 138 Hz.
        const double d = std::log2 (bw::bandCentreHz (k) / centreHz) / widthOct;
        t.bandsDb[k] = (float) (peakDb - 30.0 * d * d);
    }
}

// Saves the matrix with no track, one, six and the maximum number, plus a hovered cell. setTrack
// only fills an entry; trackCount has to be set by hand to match.
void previewMatrix (float s)
{
    const int w = px (700, s), h = px (230, s);

    MatrixView empty;
    empty.scale = s;
    save (render (empty, w, h), "matrix-empty" + suffix (s));

    MatrixView one;
    one.scale = s;
    setTrack (one.tracks[0], "Lead Vocal", 2000.0, -40.0f, 1.5);
    one.trackCount = 1;
    save (render (one, w, h), "matrix-one" + suffix (s));

    MatrixView several;
    several.scale = s;
    // The centres differ in spacing: kick and bass lie about 0.6 octaves apart and overlap
    // strongly, while kick and overheads are some seven octaves apart and hardly meet.
    setTrack (several.tracks[0], "Kick", 60.0, -36.0f, 1.2);
    setTrack (several.tracks[1], "Bass DI", 90.0, -38.0f, 1.4);
    setTrack (several.tracks[2], "Lead Vocal", 2000.0, -40.0f, 1.5);
    setTrack (several.tracks[3], "Rhythm Gitarre links", 1200.0, -42.0f, 1.8);
    setTrack (several.tracks[4], "Synth Pad", 600.0, -47.0f, 2.5);
    setTrack (several.tracks[5], "Overheads", 8000.0, -44.0f, 1.6);
    several.trackCount = 6;
    save (render (several, w, h), "matrix-several" + suffix (s));

    // Reuses the filled view, so this picture differs from the previous one only through the hover
    // cell.
    several.hoverRow = 2;
    several.hoverCol = 3;
    save (render (several, w, h), "matrix-hover" + suffix (s));

    MatrixView full;
    full.scale = s;
    // The loop below runs to kMaxTracks, so this list needs at least that many names; raising the
    // limit means adding names here.
    const char* names[] = {
        "Kick", "Snare", "Bass", "Vox", "Gtr L", "Gtr R", "Keys", "Pad", "OH", "Room", "Perc", "FX"
    };
    // Centres climb by three quarters of an octave per track, from 50 Hz to about 15.2 kHz for the
    // twelfth, while the peaks cycle through -40, -44 and -48 dB.
    for (int i = 0; i < MatrixView::kMaxTracks; ++i)
        setTrack (full.tracks[i], names[i], 50.0 * std::pow (2.0, i * 0.75), -40.0f - (float) (i % 3) * 4.0f, 1.3);
    full.trackCount = MatrixView::kMaxTracks;
    save (render (full, w, h), "matrix-twelve" + suffix (s));
}

//==============================================================================
using bw::support::makeInstanceRow;

// Rows shared by the mapped and the no-slot pictures. The second row, in slot 1, is marked as the
// own instance, which matches ownSlot in the mapped view. Slot numbers have gaps, so a row's index
// and its slot are different things.
void fillRows (BusHealthView& v)
{
    using namespace bw::busflags;
    v.rows[0] = makeInstanceRow (0, "Kick", 10.0f, modeValid | priorityMode | mixOn, 12, false, true);
    v.rows[1] = makeInstanceRow (1, "Bass DI", 7.0f, modeValid | priorityMode | mixOn, 4, true, true);
    v.rows[2] = makeInstanceRow (3, "Lead Vocal", 5.0f, modeValid | mixOn, 31, false, true);
    v.rows[3] = makeInstanceRow (4, "Mix Bus", 5.0f, modeValid | master | mixOn, 18, false, true);
    // Without modeValid the mode counts as unknown: the badge reads p5 instead of AUTO or PRIO 5.
    v.rows[4] = makeInstanceRow (7, "Altes Projekt Gitarre", 5.0f, mixOn, 640, false, true);
    v.rowCount = 5;
}

// Saves one picture per state of the bus view. The fields are set directly, so no shared memory is
// touched and the result is the same on each run.
void previewBus (float s)
{
    const int w = px (300, s), h = px (170, s);

    BusHealthView mapped;
    mapped.scale = s;
    mapped.busMapped = true;
    mapped.hostPid = 4711;
    mapped.ownSlot = 1;
    fillRows (mapped);
    mapped.hoverRow = 2;
    save (render (mapped, w, h), "bus-mapped" + suffix (s));

    BusHealthView stale;
    stale.scale = s;
    stale.busMapped = true;
    stale.hostPid = 4711;
    stale.ownSlot = 2;
    // The only row is the own one and is not fresh, so the status counts 0 instances, the name
    // turns faint and the age, 48200 ms, reads 48.2 s in the accent colour.
    stale.rows[0] = makeInstanceRow (2, "Bass DI", 7.0f, bw::busflags::modeValid, 48200, true, false);
    stale.rowCount = 1;
    save (render (stale, w, h), "bus-own-stale" + suffix (s));

    BusHealthView local;
    local.scale = s;
    local.busMapped = false;
    // Shown behind the status text when the bus is not mapped; that state gives the status line
    // the height for two lines.
    local.busError = "shm_open(/klvn-bw-b1): Permission denied";
    local.hostPid = 4711;
    local.ownSlot = 0;
    local.rows[0] =
        makeInstanceRow (0, "Bass DI", 7.0f, bw::busflags::modeValid | bw::busflags::priorityMode, 3, true, true);
    local.rowCount = 1;
    save (render (local, w, h), "bus-local" + suffix (s));

    BusHealthView noSlot;
    noSlot.scale = s;
    noSlot.busMapped = true;
    noSlot.hostPid = 4711;
    // A negative own slot makes the view show its no-slot message in place of the list, even
    // though the rows are filled.
    noSlot.ownSlot = -1;
    fillRows (noSlot);
    save (render (noSlot, w, h), "bus-no-slot" + suffix (s));

    BusHealthView overflow;
    overflow.scale = s;
    overflow.busMapped = true;
    overflow.hostPid = 4711;
    overflow.ownSlot = 5;
    // At this size six lines fit under the header, so five rows are drawn and the sixth line notes
    // the nine others. The own row has index 5 and is among the hidden ones.
    for (int i = 0; i < 14; ++i)
    {
        const auto name = "Spur " + juce::String (i + 1);
        overflow.rows[i] =
            makeInstanceRow (i, name.toRawUTF8(), (float) (i % 11), bw::busflags::modeValid, 20 + i * 7, i == 5, true);
    }
    overflow.rowCount = 14;
    save (render (overflow, w, h), "bus-overflow" + suffix (s));
}

//==============================================================================
class PreviewProcessor : public bw::support::StubProcessor
{
public:
    // Supplies real parameters for the selectors. addParameter hands them to the processor, which
    // deletes them, so mode and quality are plain pointers valid only while it lives. Both start
    // at index 1, Priority and Standard.
    PreviewProcessor()
    {
        addParameter (mode = new juce::AudioParameterChoice ({ "mode", 1 }, "Mode", { "Auto", "Priority" }, 1));
        addParameter (quality =
                          new juce::AudioParameterChoice ({ "quality", 1 }, "Quality", { "Eco", "Standard", "HQ" }, 1));
    }

    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterChoice* quality = nullptr;
};

// Buttons, knobs, selectors, a combo box, popup menu items, a tooltip and the corner resizer on
// the window background, drawn through the look-and-feel in the states a user meets them.
void previewWidgets (float s)
{
    // Declared before the widgets that use it, so it is destroyed after them.
    KolvaneLookAndFeel lf;
    lf.scale = s;

    // One sheet for all widgets, saved directly and not through render, so it has no extra border.
    // Positions below are sheet coordinates before scaling.
    const int w = px (720, s), h = px (350, s);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (bw::ui::col::bg);

    // Each piece draws at its own origin, clipped to the rest of the sheet: tooltips and menus fill
    // their whole clip region.
    auto at = [&g, w, h] (int x, int y, const std::function<void()>& draw)
    {
        // Restores origin and clip when the piece is done, so the next one starts from the sheet
        // corner again.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, y);
        // Comes after the origin has moved, so the rectangle is relative to the piece: what is
        // left of the sheet to the right and below.
        g.reduceClipRegion (0, 0, w - x, h - y);
        draw();
    };

    // Text buttons: off, off hovered, off down, on, on hovered, disabled on, disabled off.
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    struct ButtonCase
    {
        const char* text;
        bool on, highlighted, down, enabled;
    };
    const ButtonCase buttons[] = {
        { "A", false, false, false, true },  { "B", false, true, false, true }, { "A→B", false, false, true, true },
        { "A", true, false, false, true },   { "B", true, true, false, true },  { "Δ", true, false, false, false },
        { "Δ", false, false, false, false },
    };
    int x = px (12, s);
    for (const auto& c : buttons)
    {
        // The labels contain an arrow and a delta, which a String built from a plain char pointer
        // would not decode as UTF-8.
        button.setButtonText (juce::String::fromUTF8 (c.text));
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setSize (px (40, s), px (20, s));
        // at draws immediately, so one button can be restyled for each case. Hovered and down are
        // passed as arguments, since there is no mouse to cause them.
        at (x, px (12, s),
            [&]
            {
                lf.drawButtonBackground (g, button, {}, c.highlighted, c.down);
                lf.drawButtonText (g, button, c.highlighted, c.down);
            });
        x += px (48, s);
    }

    // Rotary knobs at min, mid and max, one disabled, one tiny.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lf);
    knob.setRange (0.0, 1.0);
    // JUCE measures these angles clockwise from the top: the sweep runs 270 degrees from lower
    // left to lower right, and position 0.5 falls on 2 pi, straight up.
    const float start = juce::MathConstants<float>::pi * 1.25f;
    const float end = juce::MathConstants<float>::pi * 2.75f;
    const float positions[] = { 0.0f, 0.5f, 1.0f, 0.7f };
    x = px (12, s);
    for (int i = 0; i < 4; ++i)
    {
        knob.setEnabled (i != 3);
        at (x, px (44, s),
            [&] { lf.drawRotarySlider (g, 0, 0, px (60, s), px (60, s), positions[i], start, end, knob); });
        x += px (70, s);
    }
    // x now stands behind the four large knobs, at 292 for scale 1.
    at (x, px (60, s), [&] { lf.drawRotarySlider (g, 0, 0, px (22, s), px (22, s), 0.6f, start, end, knob); });

    // A real slider with its value box, as the editor lays out a knob.
    juce::Slider realKnob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    realKnob.setLookAndFeel (&lf);
    realKnob.setRotaryParameters (start, end, true);
    realKnob.setRange (0.0, 18.0, 0.1);
    // A third of the range, so the pointer sits at a third of the sweep. This knob is painted as a
    // component, which brings in its text box too.
    realKnob.setValue (6.0);
    realKnob.setTextValueSuffix (" dB");
    realKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, px (72, s), px (16, s));
    realKnob.setSize (px (80, s), px (84, s));
    at (px (360, s), px (40, s), [&] { realKnob.paintEntireComponent (g, false); });

    // Segmented selectors bound to real parameters.
    PreviewProcessor processor;
    SegmentedChoice modeChoice (*processor.mode, { "AUTO", "PRIO" });
    SegmentedChoice qualityChoice (*processor.quality, { "ECO", "STD", "HQ" });
    modeChoice.scale = qualityChoice.scale = s;
    modeChoice.setSize (px (96, s), px (20, s));
    qualityChoice.setSize (px (120, s), px (20, s));
    // Hovers HQ while the parameter stands at Standard, so both states show in one picture.
    qualityChoice.hoverIndex = 2;
    at (px (460, s), px (48, s), [&] { modeChoice.paintEntireComponent (g, false); });
    at (px (460, s), px (76, s), [&] { qualityChoice.paintEntireComponent (g, false); });

    // Combo box, closed and hovered-down.
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    // Item ids start at 1, as JUCE reserves 0 for no selection.
    box.addItem (juce::String::fromUTF8 ("— Custom —"), 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (px (194, s), px (22, s));
    at (px (12, s), px (136, s), [&] { box.paintEntireComponent (g, false); });
    // Calls the drawing method alone with the button-down flag set. The item text lives in a child
    // label of the box, so it appears only in the first picture.
    at (px (220, s), px (136, s), [&] { lf.drawComboBox (g, box.getWidth(), box.getHeight(), true, 0, 0, 0, 0, box); });

    // Popup menu: background, a section header, a ticked item, a highlighted one, a separator,
    // an inactive one with a shortcut text.
    const int menuW = px (230, s), itemH = px (22, s);
    at (px (12, s), px (172, s),
        [&]
        {
            g.reduceClipRegion (0, 0, menuW, itemH * 6 + 8);
            lf.drawPopupMenuBackground (g, menuW, itemH * 6 + 8);
            lf.drawPopupMenuSectionHeader (g, { 0, 4, menuW, itemH }, "FACTORY");
            // The five flags are separator, active, highlighted, ticked and has submenu, in that
            // order.
            lf.drawPopupMenuItem (g, { 0, 4 + itemH, menuW, itemH }, false, true, false, true, false, "Bass", {},
                                  nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 4 + itemH * 2, menuW, itemH }, false, true, true, false, false, "Kick", {},
                                  nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 4 + itemH * 3, menuW, itemH }, false, true, false, false, false, "Lead Vocal",
                                  {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 4 + itemH * 4, menuW, px (8, s) }, true, true, false, false, false, {}, {},
                                  nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 0, 4 + itemH * 4 + px (8, s), menuW, itemH }, false, false, false, false, false,
                                  juce::String::fromUTF8 ("Speichern…"), "Cmd+S", nullptr, nullptr);
        });

    // Tooltip at the size it asks for.
    const auto tip =
        juce::String::fromUTF8 ("Qualität: ECO 1024 (≈21 ms) · STD 2048 · HQ 4096 (feinste Bass-Auflösung). "
                                "Ändert die Latenz. Doppelklick: Standard.");
    // The large parent area keeps the tooltip from being squeezed. Only its size matters here, so
    // the origin is dropped before clipping.
    const auto tipBounds = lf.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 4000, 4000 });
    at (px (270, s), px (176, s),
        [&]
        {
            g.reduceClipRegion (tipBounds.withZeroOrigin());
            lf.drawTooltip (g, tip, tipBounds.getWidth(), tipBounds.getHeight());
        });

    // Corner resizer, idle and hovered.
    at (w - px (60, s), h - px (20, s), [&] { lf.drawCornerResizer (g, px (16, s), px (16, s), false, false); });
    at (w - px (30, s), h - px (20, s), [&] { lf.drawCornerResizer (g, px (16, s), px (16, s), true, false); });

    // Detaches the look-and-feel before it is destroyed. A component given lf above needs its own
    // line here.
    button.setLookAndFeel (nullptr);
    knob.setLookAndFeel (nullptr);
    realKnob.setLookAndFeel (nullptr);
    box.setLookAndFeel (nullptr);
    save (image, "widgets" + suffix (s));
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive every component and image below, as it sets up and tears down JUCE's GUI
    // services.
    juce::ScopedJuceInitialiser_GUI gui;

    const juce::String folder = argc > 1 ? juce::String (argv[1]) : juce::String ("ui-previews");
    // getChildFile takes an absolute path as it is, so the argument may be relative or absolute.
    outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (folder);
    // Also succeeds when the folder already exists.
    if (! outputFolder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", outputFolder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (const float s : { 1.0f, 1.8f })
    {
        previewSpectrum (s);
        previewMatrix (s);
        previewBus (s);
        previewWidgets (s);
    }

    std::printf ("%d previews written\n", written);
    // A complete run writes 28 pictures, 14 per scale. One written picture is enough for exit code
    // 0, so single failures show only on stderr and in the count.
    return written > 0 ? 0 : 1;
}
