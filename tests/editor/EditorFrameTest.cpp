/*
 * Checks the editor's frame: its size, first-frame content, child order, knob bindings, texts,
 * colours and painted header. The fixture's open() hands out the editor with its child components,
 * while the processor outlives close(), so size and parameters can be carried from one editor to
 * the next. Parameter tests go in both directions, from host to control and back. The last test
 * bypasses the fixture and creates and deletes editors the way a host does.
 */
#include "editor/ControlDefs.h"
#include "tests/editor/EditorTestSupport.h"
#include "tools/host/MessageLoop.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace bw::ui;
using bw::test::EditorTest;

TEST_F (EditorTest, OpensAtTheDefaultSizeWithTheTrackDisplay)
{
    auto& e = open();
    EXPECT_EQ (e.editor.getWidth(), 720);
    EXPECT_EQ (e.editor.getHeight(), 420);
    EXPECT_TRUE (e.spectrumView.isVisible());
    EXPECT_FALSE (e.matrixView.isVisible());
    EXPECT_TRUE (e.busHealthView.isVisible());
    EXPECT_FALSE (e.deltaBadge.isVisible());
    EXPECT_EQ (e.presetBox.getText(), utf8 ("— Custom —"));
    EXPECT_EQ (e.presetBox.getSelectedId(), 1);
    EXPECT_EQ (&e.editor.getLookAndFeel(), &e.lookAndFeel);
    // A component without its own look-and-feel takes its parent's, so the first knob must resolve
    // to the very object the editor holds.
    EXPECT_EQ (&e.controls[0].slider.getLookAndFeel(), &e.lookAndFeel);
    EXPECT_TRUE (e.editor.isTimerRunning());
    // 33 ms between ticks gives about 30 updates per second.
    EXPECT_EQ (e.editor.getTimerInterval(), 33);
}

TEST_F (EditorTest, OpensAtTheSizeARestoredProjectRemembers)
{
    BandwardenAudioProcessor saved;
    saved.setEditorSize (1000, 600);
    juce::MemoryBlock block;
    saved.getStateInformation (block);
    // The state is restored before the editor exists, so the size has to be read from the
    // processor while the editor is being built. Opening must not write the default size back over
    // it either, which the last two checks cover.
    processor->setStateInformation (block.getData(), (int) block.getSize());

    auto& e = open();
    EXPECT_EQ (e.editor.getWidth(), 1000);
    EXPECT_EQ (e.editor.getHeight(), 600);
    EXPECT_EQ (processor->getEditorWidth(), 1000);
    EXPECT_EQ (processor->getEditorHeight(), 600);
}

TEST_F (EditorTest, ReopensAtTheSizeItWasClosedAt)
{
    // No state is saved here: the processor itself has to remember the new size when the editor is
    // resized or closed.
    open().editor.setSize (900, 500);
    close();

    auto& again = open();
    EXPECT_EQ (again.editor.getWidth(), 900);
    EXPECT_EQ (again.editor.getHeight(), 500);
}

TEST_F (EditorTest, FirstFrameAlreadyShowsAMasterBeforeAnyTick)
{
    // The role is set before opening and no tick follows, so construction alone must choose the
    // matrix, the badge, the captions and the status texts. If that were left to the timer, the
    // first frame would show a track.
    bw::test::setParam (*processor, "role", 1.0f);
    auto& e = open();
    EXPECT_FALSE (e.spectrumView.isVisible());
    EXPECT_TRUE (e.matrixView.isVisible());
    EXPECT_EQ (e.modeBadge.getText(), "MASTER");
    EXPECT_EQ (e.controls[kAmountControl].label.getText(), "GLOBAL AMT");
    EXPECT_FALSE (e.statusLabel.getText().isEmpty());
    EXPECT_FALSE (e.latencyLabel.getText().isEmpty());
}

TEST_F (EditorTest, StacksChildrenWithTheBadgesAboveTheDisplays)
{
    auto& e = open();
    // JUCE lists children from back to front and paints them in that order. A badge placed before
    // the displays in this list would be covered by them.
    std::vector<juce::Component*> expected = { &e.spectrumView, &e.matrixView,   &e.busHealthView, &e.modeBadge,
                                               &e.deltaBadge,   e.modeChoice,    e.roleChoice,     &e.abButtonA,
                                               &e.abButtonB,    &e.abCopyButton, &e.presetBox,     &e.statusLabel,
                                               &e.latencyLabel };
    for (auto& c : e.controls)
    {
        expected.push_back (&c.slider);
        expected.push_back (&c.label);
    }
    expected.push_back (&e.qualityCaption);
    expected.push_back (e.qualityChoice);
    expected.push_back (&e.deltaButton);

    // Always-on-top children (tooltip window, corner resizer) stay above everything else.
    std::vector<juce::Component*> stacked;
    for (auto* child : e.editor.getChildren())
        if (! child->isAlwaysOnTop())
            stacked.push_back (child);
    // Comparing whole lists catches a wrong order as well as a missing or an extra child, so a new
    // child of the editor has to be entered above at its proper place.
    EXPECT_EQ (stacked, expected);

    const auto& children = e.editor.getChildren();
    ASSERT_NE (e.tooltipWindow, nullptr);
    EXPECT_TRUE (children.contains (e.tooltipWindow));
    EXPECT_TRUE (children.getLast()->isAlwaysOnTop());
}

TEST_F (EditorTest, EveryKnobIsBoundToItsParameterWithItsCaptionAndTooltip)
{
    auto& e = open();
    // Each knob goes through the same sequence, and the steps build on each other: the host change
    // moves the parameter away from its default, which is what gives the double-click something to
    // undo.
    for (int i = 0; i < kNumControls; ++i)
    {
        const auto& def = kControlDefs[i];
        SCOPED_TRACE (def.paramId);
        auto& c = e.controls[(size_t) i];
        auto* param = processor->apvts.getParameter (def.paramId);
        ASSERT_NE (param, nullptr);

        EXPECT_EQ (c.label.getText(), utf8 (def.label));
        EXPECT_TRUE (c.slider.getTooltip().endsWith (utf8 (" Doppelklick: Standardwert.")));
        EXPECT_EQ (c.slider.getTooltip(), utf8 (def.tooltip) + utf8 (" Doppelklick: Standardwert."));
        // Both flags start as true because the call overwrites them; a false afterwards really
        // comes from the label. Captions must let clicks through to whatever lies beneath them.
        bool selfClicks = true, childClicks = true;
        c.label.getInterceptsMouseClicks (selfClicks, childClicks);
        EXPECT_FALSE (selfClicks || childClicks);

        EXPECT_EQ (c.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        const auto rotary = c.slider.getRotaryParameters();
        // JUCE measures these angles clockwise from the top. 1.25π is 225°, at the lower left, and
        // 2.75π is 495°, at the lower right after a full turn, so the knob sweeps 270° with the
        // gap at the bottom.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_EQ (c.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (c.slider.isTextBoxEditable());

        const auto range = param->getNormalisableRange();
        // The slider works in the parameter's real units, not in the normalised 0 to 1.
        EXPECT_DOUBLE_EQ (c.slider.getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (c.slider.getMaximum(), range.end);

        // The value box speaks the parameter's own text, both ways.
        const float real = param->convertFrom0to1 (param->getValue());
        EXPECT_EQ (c.slider.getTextFromValue (c.slider.getValue()), param->getText (param->getValue(), 0));
        // Text is rounded for display, so the way back may miss by a thousandth of the range: a
        // span of 200 allows 0.2.
        EXPECT_NEAR (c.slider.getValueFromText (param->getText (param->getValue(), 0)), real,
                     1.0e-3 * (range.end - range.start));

        // A host change moves the knob; a knob move reaches the host.
        const float away = param->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        param->setValueNotifyingHost (away);
        EXPECT_NEAR (c.slider.getValue(), param->convertFrom0to1 (away), 1.0e-3 * (range.end - range.start));

        // Double-click returns to the parameter's default.
        c.slider.mouseDoubleClick (bw::test::mouseEventAt (c.slider, 10.0f, 10.0f, 2));
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1.0e-4);
    }
}

TEST_F (EditorTest, DeltaButtonTogglesDeltaListening)
{
    auto& e = open();
    EXPECT_TRUE (e.deltaButton.getClickingTogglesState());
    // The A/B buttons must not flip themselves: their lit state shows the processor's active slot,
    // and a click on the active one has to leave it lit.
    EXPECT_FALSE (e.abButtonA.getClickingTogglesState());
    EXPECT_FALSE (e.abButtonB.getClickingTogglesState());
    EXPECT_FALSE (e.abCopyButton.getClickingTogglesState());

    // The synchronous notification updates the parameter before the call returns, so no message
    // loop is needed. The step after it goes the other way, from parameter to button.
    e.deltaButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("deltaListen"), 1.0f);
    bw::test::setParam (*processor, "deltaListen", 0.0f);
    EXPECT_FALSE (e.deltaButton.getToggleState());
}

TEST_F (EditorTest, ShowsItsTextsWithTheirTypographicCharacters)
{
    auto& e = open();
    struct Row
    {
        juce::String shown;
        const char* expected;
    };
    // The expected texts are UTF-8 bytes and go through utf8() before the comparison. Reading them
    // as plain characters would break the arrows, umlauts and dashes. The copy caption is the one
    // for active slot A, as the editor has just been opened.
    const Row rows[] = {
        { e.deltaButton.getButtonText(), "Δ" },
        { e.deltaBadge.getText(), "Δ DELTA" },
        { e.abButtonA.getButtonText(), "A" },
        { e.abButtonB.getButtonText(), "B" },
        { e.abCopyButton.getButtonText(), "A→B" },
        { e.qualityCaption.getText(), "QUALITY" },
        { e.modeBadge.getText(), "AUTO" },
        { e.modeBadge.getTooltip(),
          "Betriebsart dieser Instanz: AUTO = alle Spuren weichen sich gegenseitig aus · PRIO = nur Spuren mit "
          "höherer Priorität ducken diese Spur · MASTER = Zentrale." },
        { e.deltaBadge.getTooltip(), "Delta-Listen aktiv: du hörst NUR das weggeduckte Material." },
        { e.modeChoice->getTooltip(),
          "Modus: AUTO = alle Spuren weichen sich gegenseitig aus · PRIO = nur Spuren mit höherer Priorität ducken "
          "diese Spur." },
        { e.roleChoice->getTooltip(),
          "Rolle: TRACK = normale Spur · MASTER = Zentrale mit Kollisions-Matrix; Amount und Mix wirken dann global "
          "auf alle Spuren." },
        { e.qualityChoice->getTooltip(),
          "Qualität: ECO 1024 (≈21 ms) · STD 2048 · HQ 4096 (feinste Bass-Auflösung). Ändert die Latenz. "
          "Doppelklick: Standard." },
        { e.abButtonA.getTooltip(), "Snapshot A. Umschalten merkt den aktuellen Stand im aktiven Slot." },
        { e.abButtonB.getTooltip(), "Snapshot B. Umschalten merkt den aktuellen Stand im aktiven Slot." },
        { e.abCopyButton.getTooltip(), "Aktuellen Stand in den anderen Snapshot kopieren." },
        { e.presetBox.getTooltip(),
          "Presets: Factory, eigene (.bwpreset) und „Speichern…“. Ordner: ~/Library/Audio/Presets/Kolvane/Bandwarden" },
        { e.statusLabel.getTooltip(),
          "Diagnose: Bus-Modus · eigener Slot · frische Peers · Host-PID · aktive Qualitätsstufe." },
        { e.latencyLabel.getTooltip(),
          "An den Host gemeldete Latenz (wird automatisch kompensiert) · Plugin-Version." },
        { e.deltaButton.getTooltip(),
          "Delta-Listen: hört nur das weggeduckte Material (Dry − Wet). Mix wirkt dabei nicht." },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.shown, utf8 (row.expected));

    // The order matters as well as the wording, since StringArray compares element by element.
    EXPECT_EQ (e.modeChoice->labels, juce::StringArray ({ "AUTO", "PRIO" }));
    EXPECT_EQ (e.roleChoice->labels, juce::StringArray ({ "TRACK", "MASTER" }));
    EXPECT_EQ (e.qualityChoice->labels, juce::StringArray ({ "ECO", "STD", "HQ" }));
}

TEST_F (EditorTest, BadgesAndLabelsUseThePaletteColours)
{
    auto& e = open();
    // 0xBF is 191 of 255, so the badge background is about 75 % opaque and the display behind it
    // shines through.
    EXPECT_EQ (e.modeBadge.findColour (juce::Label::backgroundColourId), col::bg.withAlpha ((juce::uint8) 0xBF));
    EXPECT_EQ (e.modeBadge.findColour (juce::Label::outlineColourId), col::outline);
    EXPECT_EQ (e.deltaBadge.findColour (juce::Label::backgroundColourId), col::accent);
    EXPECT_EQ (e.deltaBadge.findColour (juce::Label::textColourId), col::bg);
    EXPECT_EQ (e.controls[0].label.findColour (juce::Label::textColourId), col::textDim);
    EXPECT_EQ (e.qualityCaption.findColour (juce::Label::textColourId), col::textDim);
    EXPECT_EQ (e.statusLabel.findColour (juce::Label::textColourId), col::textFaint);
    EXPECT_EQ (e.latencyLabel.findColour (juce::Label::textColourId), col::textFaint);
}

TEST_F (EditorTest, PaintsHeaderLogoAndSeparator)
{
    // Two sizes are used because the sample points below are derived from the scale; a logo drawn
    // at fixed coordinates would miss them at one of the sizes.
    for (const auto size : { juce::Point<int> (720, 420), juce::Point<int> (1280, 760) })
    {
        auto& e = open();
        e.editor.setSize (size.x, size.y);
        // A scale of 1.0 gives one image pixel per component unit, so editor coordinates can be
        // used as pixel positions directly.
        const auto image = e.editor.createComponentSnapshot (e.editor.getLocalBounds(), true, 1.0f);
        const float s = e.editor.getScale();
        const auto header = e.editor.getHeaderArea();

        EXPECT_EQ (image.getPixelAt (1, 1), col::bg);
        // The third logo bar is the accent one, standing on the header's bottom line minus 6 · s.
        const int barX = header.getX() + (int) (10.0f * s + 1.5f * s);
        const int barY = header.getBottom() - (int) (6.0f * s + 3.0f * s);
        EXPECT_TRUE (bw::test::nearColour (image.getPixelAt (barX, barY), col::accent, 8));
        // The separator line below the header (anti-aliased when 3 · s is fractional).
        const auto line = image.getPixelAt (header.getCentreX(), header.getBottom() + (int) std::floor (3.0f * s));
        // At a scale of 1.5 the line would start at 4.5 and cover only part of row 4, so an exact
        // colour cannot be expected. It is enough that the pixel is closer to the outline colour
        // than to the background.
        EXPECT_LT (bw::test::channelDistance (line, col::outline), bw::test::channelDistance (line, col::bg))
            << "at " << size.x << " x " << size.y;
        // The product name: bright text pixels right of the logo.
        const auto nameArea =
            juce::Rectangle<int> (header.getX() + (int) (26.0f * s), header.getY() + (int) (10.0f * s),
                                  (int) (110.0f * s), (int) (18.0f * s));
        // Counting bright pixels shows that text is there without tying the test to a font's exact
        // shapes.
        EXPECT_GT (bw::test::countPixels (image, nameArea, [] (juce::Colour c) { return c.getBrightness() > 0.7f; }),
                   20);
        // The reference from open() is dead after this; the next round fetches a new one.
        close();
    }
}

TEST_F (EditorTest, OpeningAndClosingFiftyTimesLeavesNothingBehind)
{
    // Meant to run under LeakSanitizer too (scripts/sanitize.sh asan): a leaked child or an
    // attachment left registered with a parameter shows up there as a leak or a use after free.
    // In debug builds JUCE's leak detector also counts every editor class at exit.
    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> e (processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<BandwardenAudioProcessorEditor*> (e.get()), nullptr);
        EXPECT_EQ (processor->getActiveEditor(), e.get());
        // With i up to 49 neither remainder wraps: the width runs from 640 to 1277 and the height
        // from 380 to 723, so every round lays out a different size.
        e->setSize (640 + (i * 13) % 640, 380 + (i * 7) % 380);
        // Calling the tick by hand runs the update code in each round without waiting for the
        // timer.
        static_cast<BandwardenAudioProcessorEditor*> (e.get())->timerCallback();
        // Amount takes a new value each round, from 0 to 196, so the change goes through the live
        // attachments just before they are torn down.
        bw::test::setParam (*processor, "amount", (float) (i * 4 % 200));
        // What a plug-in wrapper does when the host closes the window.
        processor->editorBeingDeleted (e.get());
        e.reset();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    // Parameter changes after the last editor is gone reach no dead listener.
    for (auto* param : processor->getParameters())
        param->setValueNotifyingHost (0.5f);
    // Parameter changes can leave callbacks waiting in the message queue. Running the loop
    // delivers them now, while the test can still notice one that reaches a destroyed editor.
    bw::host::runMessageLoopFor (50);
    // The normalised 0.5 is 100 in real units, which shows that the changes still arrive in the
    // processor with no editor open.
    EXPECT_EQ (value ("amount"), 100.0f);
}
