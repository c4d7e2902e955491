/*
 * Builds the plug-in window, binds its controls to the processor's parameters, and lays out,
 * scales and paints it. The constructor adds the children first and sets the size afterwards, so
 * the resizes that follow have something to place; it then runs one tick by hand and starts the
 * timer. A resize stores the size in the processor, computes the layout, and applies a changed
 * scale before it places the children. It also saves the header area, which paint draws into.
 * Choice controls whose parameter is missing are not created, so layout and scaling check them for
 * null.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"
#include "editor/EditorTexts.h"
#include "ui/Palette.h"

#include <cmath>

using namespace bw::ui;

namespace
{
// Unlike captions, badges keep receiving the mouse, because their tooltips depend on hovering.
void setUpBadge (juce::Label& badge, const juce::String& tooltip)
{
    badge.setJustificationType (juce::Justification::centred);
    badge.setTooltip (tooltip);
}

void setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, col::textDim);
    // Clicks and hovering pass through the caption to whatever lies behind it.
    label.setInterceptsMouseClicks (false, false);
}

// Takes the scale as an argument because captions get a new font whenever the scale changes: size
// 10 at scale 1, size 15 at scale 1.5.
juce::Font captionFont (float s)
{
    return font (10.0f * s, true).withExtraKerningFactor (0.08f);
}
} // namespace

// Resetting in the body ends the attachment before the slider, whatever order the members are
// declared in.
BandwardenAudioProcessorEditor::Control::~Control()
{
    attachment.reset();
}

//==============================================================================
BandwardenAudioProcessorEditor::BandwardenAudioProcessorEditor (BandwardenAudioProcessor& p) :
    juce::AudioProcessorEditor (p), processorRef (p)
{
    // Read before the size limits are set: setting them resizes this (still empty) component to
    // the minimum, and every resize writes its size back into the processorRef.
    const int openWidth = processorRef.getEditorWidth();
    const int openHeight = processorRef.getEditorHeight();

    // Children without a look-and-feel of their own use their parent's, so this one call covers
    // the window. The destructor has to undo it while lookAndFeel still exists.
    setLookAndFeel (&lookAndFeel);
    // With the editor as its parent, the tooltip is drawn inside the window instead of as a
    // desktop window of its own.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, kTooltipDelayMs);

    // The order of addition is the z-order: the badges lie above the display views.
    addDisplaysAndBadges();
    addHeaderControls();
    addStatusRow();
    addKnobs();
    addQualityCell();

    setResizable (true, true);
    setResizeLimits (BandwardenAudioProcessor::kMinEditorWidth, BandwardenAudioProcessor::kMinEditorHeight,
                     BandwardenAudioProcessor::kMaxEditorWidth, BandwardenAudioProcessor::kMaxEditorHeight);
    // Restores the remembered size and stores it again, over the minimum that setting the limits
    // may have written a moment before.
    setSize (openWidth, openHeight);

    // The first frame already shows the right display, badges and status, before the window is.
    timerCallback();
    // Started last, so that timed ticks find everything built; 33 ms gives about 30 ticks a
    // second.
    startTimer (kTimerIntervalMs);
}

BandwardenAudioProcessorEditor::~BandwardenAudioProcessorEditor()
{
    // No tick may run while the parts it feeds are being taken down.
    stopTimer();
    // Dropping the chooser abandons an open save dialog; its completion never reaches us.
    fileChooser.reset();
    // Attachments talk to their controls until they go, so they go first.
    deltaAttachment.reset();
    for (auto& c : controls)
        c.attachment.reset();
    tooltipWindow.reset();
    // The component base class outlives the lookAndFeel member, so its pointer is cleared before
    // that member is destroyed.
    setLookAndFeel (nullptr);
}

// Replaces both defaults that addHeaderControls installed. The functions are moved in and kept
// until the next call or the editor's end.
void BandwardenAudioProcessorEditor::setMenuCommands (std::function<void()> save,
                                                      std::function<void (const juce::File& folder)> reveal)
{
    saveCommand = std::move (save);
    revealCommand = std::move (reveal);
}

//==============================================================================
void BandwardenAudioProcessorEditor::addPart (juce::Component& part, const juce::String& id, bool visible)
{
    part.setComponentID (id);
    // Adds the part without showing it, so one that starts hidden, such as the matrix or the delta
    // badge, is not made visible even briefly.
    addChildComponent (part);
    part.setVisible (visible);
}

void BandwardenAudioProcessorEditor::addDisplaysAndBadges()
{
    // Spectrum and matrix get the same bounds in resized. The matrix starts hidden, and the first
    // tick decides through applyRoleAppearance which of the two shows.
    addPart (spectrumView, "spectrumView");
    addPart (matrixView, "matrixView", false);
    addPart (busHealthView, "busHealthView");

    setUpBadge (modeBadge, utf8 ("Betriebsart dieser Instanz: AUTO = alle Spuren weichen sich gegenseitig aus · "
                                 "PRIO = nur Spuren mit höherer Priorität ducken diese Spur · MASTER = Zentrale."));
    // 0xBF is 191 of 255, about 75 % opacity, so the display stays visible through the badge.
    // Without the cast the call would be ambiguous between the 8-bit and the float overload.
    modeBadge.setColour (juce::Label::backgroundColourId, col::bg.withAlpha ((juce::uint8) 0xBF));
    modeBadge.setColour (juce::Label::outlineColourId, col::outline);
    addPart (modeBadge, "modeBadge");

    // This text is fixed and the tick only switches the badge's visibility, whereas the mode badge
    // gets its text from the tick.
    deltaBadge.setText (utf8 ("Δ DELTA"), juce::dontSendNotification);
    setUpBadge (deltaBadge, utf8 ("Delta-Listen aktiv: du hörst NUR das weggeduckte Material."));
    deltaBadge.setColour (juce::Label::backgroundColourId, col::accent);
    deltaBadge.setColour (juce::Label::textColourId, col::bg);
    addPart (deltaBadge, "deltaBadge", false);
}

void BandwardenAudioProcessorEditor::addHeaderControls()
{
    auto& state = processorRef.apvts;
    // getParameter returns null for an unknown ID. The control is then not created, and the rest
    // of the header is still built.
    if (auto* mode = state.getParameter ("mode"))
    {
        modeChoice = std::make_unique<SegmentedChoice> (*mode, juce::StringArray{ "AUTO", "PRIO" });
        modeChoice->setTooltip (utf8 ("Modus: AUTO = alle Spuren weichen sich gegenseitig aus · PRIO = nur Spuren "
                                      "mit höherer Priorität ducken diese Spur."));
        addPart (*modeChoice, "modeChoice");
    }
    if (auto* role = state.getParameter ("role"))
    {
        roleChoice = std::make_unique<SegmentedChoice> (*role, juce::StringArray{ "TRACK", "MASTER" });
        roleChoice->setTooltip (utf8 ("Rolle: TRACK = normale Spur · MASTER = Zentrale mit Kollisions-Matrix; "
                                      "Amount und Mix wirken dann global auf alle Spuren."));
        addPart (*roleChoice, "roleChoice");
    }

    struct AbButtonRow
    {
        juce::TextButton& button;
        const char* id;
        const char* text;
        const char* tooltip;
    };
    // The rows hold references to the members, so the loop below sets up the real buttons and not
    // copies of them.
    const AbButtonRow abRows[] = {
        { abButtonA, "abButtonA", "A", "Snapshot A. Umschalten merkt den aktuellen Stand im aktiven Slot." },
        { abButtonB, "abButtonB", "B", "Snapshot B. Umschalten merkt den aktuellen Stand im aktiven Slot." },
        { abCopyButton, "abCopyButton", "A→B", "Aktuellen Stand in den anderen Snapshot kopieren." },
    };
    for (const auto& row : abRows)
    {
        row.button.setButtonText (utf8 (row.text));
        // A click does not flip the toggle state by itself. The active slot is the processor's,
        // and the tick calls refreshAbButtons when it no longer matches shownAb.
        row.button.setClickingTogglesState (false);
        row.button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        row.button.setTooltip (utf8 (row.tooltip));
        addPart (row.button, row.id);
    }
    abButtonA.onClick = [this] { selectAb (0); };
    abButtonB.onClick = [this] { selectAb (1); };
    abCopyButton.onClick = [this] { copyToOtherSlot(); };
    refreshAbButtons();

    // Defaults for the two menu commands, which setMenuCommands can replace later. The save
    // command captures the editor, so it is valid only as long as the editor lives.
    saveCommand = [this] { saveUserPresetAsync(); };
    revealCommand = [] (const juce::File& folder) { folder.revealToUser(); };
    presetBox.setTooltip (utf8 ("Presets: Factory, eigene (.bwpreset) und „Speichern…“. "
                                "Ordner: ~/Library/Audio/Presets/Kolvane/Bandwarden"));
    // PresetBox calls this just before its popup opens. The direct call to rebuildPresetList below
    // fills the menu for the time until then.
    presetBox.onBeforePopup = [this] { rebuildPresetList(); };
    presetBox.onChange = [this] { presetChosen (presetBox.getSelectedId()); };
    rebuildPresetList();
    // A combo box can only select an item it holds, so the list is built before the custom entry
    // is shown.
    showPresetId (presetid::custom);
    addPart (presetBox, "presetBox");
}

void BandwardenAudioProcessorEditor::addStatusRow()
{
    // Neither label gets a text here. The cached strings start empty, so the first tick sees a
    // difference and fills both.
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, col::textFaint);
    statusLabel.setTooltip (
        utf8 ("Diagnose: Bus-Modus · eigener Slot · frische Peers · Host-PID · aktive Qualitätsstufe."));
    addPart (statusLabel, "statusLabel");

    latencyLabel.setJustificationType (juce::Justification::centredRight);
    latencyLabel.setColour (juce::Label::textColourId, col::textFaint);
    latencyLabel.setTooltip (utf8 ("An den Host gemeldete Latenz (wird automatisch kompensiert) · Plugin-Version."));
    addPart (latencyLabel, "latencyLabel");
}

void BandwardenAudioProcessorEditor::addKnobs()
{
    auto& state = processorRef.apvts;
    for (int i = 0; i < kNumControls; ++i)
    {
        // Definition i and control i belong together, and resized uses the same index for the
        // knob's layout.
        const auto& def = kControlDefs[i];
        auto& c = controls[i];
        c.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Angles are in radians, clockwise from the top: 225° to 495° is a sweep of 270° with the
        // gap at the bottom. The last argument stops a drag at the ends instead of letting it wrap
        // round.
        c.slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                                      true);
        // 72 by 16 is a starting size; resized replaces it when the layout asks for another.
        c.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 16);
        c.slider.setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
        c.slider.setTooltip (knobTooltipText (def.tooltip));
        addPart (c.slider, juce::String (def.paramId) + "Knob");

        setUpCaption (c.label, utf8 (def.label));
        addPart (c.label, juce::String (def.paramId) + "Label");

        // A knob without a parameter is still added and laid out, but it has no attachment and no
        // double-click value.
        if (auto* param = state.getParameter (def.paramId))
        {
            // The attachment gives the slider the parameter's range and keeps the two in step in
            // both directions.
            c.attachment = std::make_unique<juce::SliderParameterAttachment> (*param, c.slider, state.undoManager);
            // The parameter's default is normalised to 0 to 1, but the slider works in real units.
            // In a linear range of 0 to 200, a default of 0.5 becomes 100.
            c.slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
        }
    }
}

void BandwardenAudioProcessorEditor::addQualityCell()
{
    auto& state = processorRef.apvts;
    setUpCaption (qualityCaption, "QUALITY");
    addPart (qualityCaption, "qualityCaption");
    if (auto* quality = state.getParameter ("quality"))
    {
        qualityChoice = std::make_unique<SegmentedChoice> (
            *quality, juce::StringArray{ kQualityLabels[0], kQualityLabels[1], kQualityLabels[2] });
        qualityChoice->setTooltip (utf8 ("Qualität: ECO 1024 (≈21 ms) · STD 2048 · HQ 4096 (feinste "
                                         "Bass-Auflösung). Ändert die Latenz. Doppelklick: Standard."));
        addPart (*qualityChoice, "qualityChoice");
    }

    deltaButton.setButtonText (utf8 ("Δ"));
    // Unlike the A/B buttons, this one flips on a click, and its attachment passes the new state
    // on to the parameter.
    deltaButton.setClickingTogglesState (true);
    deltaButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    deltaButton.setTooltip (
        utf8 ("Delta-Listen: hört nur das weggeduckte Material (Dry − Wet). Mix wirkt dabei nicht."));
    addPart (deltaButton, "deltaButton");
    if (state.getParameter ("deltaListen") != nullptr)
        deltaAttachment =
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "deltaListen", deltaButton);

    // These pointers refer to live values owned by the processor's state, so the tick needs no
    // lookup by ID. They are set before the constructor's first tick, which reads the role to pick
    // the display.
    deltaListenValue = state.getRawParameterValue ("deltaListen");
    roleValue = state.getRawParameterValue ("role");
    modeValue = state.getRawParameterValue ("mode");
}

//==============================================================================
void BandwardenAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (col::bg);

    const float s = scale;
    const auto header = headerArea.toFloat();
    const float hx = header.getX();
    const float hy = header.getY();
    // The four bars share this lower edge and grow upwards from it.
    const float bottom = hy + header.getHeight() - 6.0f * s;

    const float barHeights[4] = { 10.0f, 16.0f, 7.0f, 13.0f };
    for (int k = 0; k < 4; ++k)
    {
        // At scale 1 the bars start at 0, 5, 10 and 15 and are 3 wide, so the group ends at 18 and
        // stays clear of the text that starts at 26.
        const float h = barHeights[k] * s;
        g.setColour (k == 2 ? col::accent : col::text.withAlpha ((juce::uint8) 0xD9));
        g.fillRoundedRectangle ({ hx + (float) k * 5.0f * s, bottom - h, 3.0f * s, h }, s);
    }

    g.setColour (col::textFaint);
    g.setFont (font (8.0f * s, true).withExtraKerningFactor (0.08f));
    g.drawText ("KOLVANE", juce::Rectangle<float> (hx + 26.0f * s, hy + s, 100.0f * s, 10.0f * s),
                juce::Justification::centredLeft, false);

    g.setColour (col::text);
    g.setFont (font (15.0f * s, true));
    g.drawText ("Bandwarden", juce::Rectangle<float> (hx + 26.0f * s, hy + 10.0f * s, 110.0f * s, 18.0f * s),
                juce::Justification::centredLeft, false);

    g.setColour (col::outline);
    // The line lies just below the header area, outside it. Its thickness is not multiplied by the
    // scale, so it stays thin in a large window.
    g.fillRect (juce::Rectangle<float> (hx, hy + header.getHeight() + 3.0f * s, header.getWidth(), 1.0f));
}

// Hands the scale to everything that draws or picks a font by it. The views and choices take it as
// a plain field, and assigning a field triggers no redraw, hence the explicit repaints.
// lookAndFeel.scale has to be set before the change notice at the end, which makes children ask
// for their fonts again.
void BandwardenAudioProcessorEditor::applyScale (float s)
{
    scale = s;
    lookAndFeel.scale = s;
    spectrumView.scale = s;
    matrixView.scale = s;
    busHealthView.scale = s;
    spectrumView.repaint();
    matrixView.repaint();
    busHealthView.repaint();
    for (auto* choice : { modeChoice.get(), roleChoice.get(), qualityChoice.get() })
    {
        if (choice != nullptr)
        {
            choice->scale = s;
            choice->repaint();
        }
    }

    for (auto& c : controls)
        c.label.setFont (captionFont (s));
    qualityCaption.setFont (captionFont (s));

    const auto badgeFont = font (9.5f * s, true).withExtraKerningFactor (0.08f);
    modeBadge.setFont (badgeFont);
    deltaBadge.setFont (badgeFont);

    const auto lineFont = font (10.5f * s, false);
    statusLabel.setFont (lineFont);
    latencyLabel.setFont (lineFont);

    // Combo box text and the knobs' value boxes take their fonts from the look-and-feel only
    // when they are (re)created; this makes them ask again at the new scale.
    sendLookAndFeelChange();
}

void BandwardenAudioProcessorEditor::resized()
{
    processorRef.setEditorSize (getWidth(), getHeight());

    const auto layout = computeEditorLayout (getWidth(), getHeight());
    // Fonts are renewed only when the scale moves by more than 0.001: from 1.0, a step to 1.0005
    // is ignored and one to 1.2 is applied. The comparison is with the last applied scale, so
    // small steps cannot add up unnoticed. shownMaster is negative until the first tick, which
    // forces a pass during construction even if the layout's scale equals the initial 1.0.
    if (std::abs (layout.scale - scale) > 0.001f || shownMaster < 0)
        applyScale (layout.scale);

    // The header is not a component of its own, so its area is kept for paint.
    headerArea = layout.header;
    if (modeChoice != nullptr)
        modeChoice->setBounds (layout.modeChoice);
    if (roleChoice != nullptr)
        roleChoice->setBounds (layout.roleChoice);
    abButtonA.setBounds (layout.abButtonA);
    abButtonB.setBounds (layout.abButtonB);
    abCopyButton.setBounds (layout.abCopyButton);
    presetBox.setBounds (layout.presetBox);

    statusLabel.setBounds (layout.statusLabel);
    latencyLabel.setBounds (layout.latencyLabel);

    spectrumView.setBounds (layout.display);
    matrixView.setBounds (layout.display);
    modeBadge.setBounds (layout.modeBadge);
    deltaBadge.setBounds (layout.deltaBadge);
    busHealthView.setBounds (layout.busHealth);

    for (int i = 0; i < kNumControls; ++i)
    {
        const auto& knob = layout.knobs[i];
        auto& c = controls[i];
        c.label.setBounds (knob.label);
        c.slider.setBounds (knob.slider);
        // Comparing first means a resize that only moves the knob leaves its value box alone.
        if (c.slider.getTextBoxWidth() != knob.textBoxWidth || c.slider.getTextBoxHeight() != knob.textBoxHeight)
            c.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knob.textBoxWidth, knob.textBoxHeight);
    }

    qualityCaption.setBounds (layout.qualityCaption);
    if (qualityChoice != nullptr)
        qualityChoice->setBounds (layout.qualityChoice);
    deltaButton.setBounds (layout.deltaButton);
}
