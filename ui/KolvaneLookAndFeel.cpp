/*
 * Restyles JUCE's standard widgets in one palette. The constructor fills the colour table that
 * JUCE's own drawing reads, and the draw overrides paint the rest mostly from palette constants.
 * The fonts and several corner, padding and offset sizes pass through scaled(), which reads
 * `scale` at the moment of the call, so a new value shows with the next paint or font query.
 * Buttons and combo boxes paint their text with the same font methods that JUCE can query.
 * Tooltips depend on a pair of methods: getTooltipBounds() measures the layout that drawTooltip()
 * builds again, so their paddings must match.
 */
#include "ui/KolvaneLookAndFeel.h"

#include "ui/Palette.h"

#include <cmath>

using namespace bw::ui;

namespace
{
// One entry of the constructor's table, pairing a JUCE colour ID with the palette colour stored
// under it.
struct ColourRow
{
    int colourId;
    juce::Colour colour;
};

// Also true when a parent component is disabled, because isEnabled() takes the whole parent chain
// into account.
bool isDisabled (const juce::Component& c)
{
    return ! c.isEnabled();
}
} // namespace

KolvaneLookAndFeel::KolvaneLookAndFeel()
{
    // Has to come before the table: setColourScheme() makes LookAndFeel_V4 reset its default
    // widget colours from these nine values, which would overwrite entries set earlier. The values
    // are positional, in the order of the ColourScheme's UI colours, so swapping two compiles but
    // recolours widgets.
    setColourScheme (
        { col::bg, col::panel, col::panelHi, col::outline, col::text, col::accent, col::bg, col::accent, col::text });

    // What JUCE itself draws with (labels, text editors, the caret, default widget colours); the
    // overrides below take their colours from the palette directly.
    const juce::Colour none = juce::Colours::transparentBlack;
    // Entries with their own alpha let the surface beneath show through: 0xE0 is about 88 %
    // opaque, 0x59 about 35 % and 0x29 about 16 %.
    const ColourRow table[] = {
        { juce::ResizableWindow::backgroundColourId, col::bg },
        { juce::DocumentWindow::textColourId, col::text },
        { juce::Label::textColourId, col::text },
        { juce::Label::backgroundColourId, none },
        { juce::Label::outlineColourId, none },
        { juce::Label::textWhenEditingColourId, col::text },
        { juce::Label::backgroundWhenEditingColourId, col::panelHi },
        { juce::Label::outlineWhenEditingColourId, col::accent },
        { juce::Slider::rotarySliderFillColourId, col::accent },
        { juce::Slider::rotarySliderOutlineColourId, col::outline },
        { juce::Slider::thumbColourId, col::text },
        { juce::Slider::textBoxTextColourId, col::text.withAlpha ((juce::uint8) 0xE0) },
        { juce::Slider::textBoxBackgroundColourId, none },
        { juce::Slider::textBoxOutlineColourId, none },
        { juce::Slider::textBoxHighlightColourId, col::accent.withAlpha ((juce::uint8) 0x59) },
        { juce::TextButton::buttonColourId, col::raised },
        { juce::TextButton::buttonOnColourId, col::accent },
        { juce::TextButton::textColourOffId, col::textDim },
        { juce::TextButton::textColourOnId, col::bg },
        { juce::ComboBox::backgroundColourId, col::panelHi },
        { juce::ComboBox::outlineColourId, col::outline },
        { juce::ComboBox::textColourId, col::text },
        { juce::ComboBox::arrowColourId, col::textDim },
        { juce::ComboBox::focusedOutlineColourId, col::accent },
        { juce::PopupMenu::backgroundColourId, col::panel },
        { juce::PopupMenu::textColourId, col::text },
        { juce::PopupMenu::headerTextColourId, col::textFaint },
        { juce::PopupMenu::highlightedBackgroundColourId, col::accent.withAlpha ((juce::uint8) 0x29) },
        { juce::PopupMenu::highlightedTextColourId, col::accent },
        { juce::TooltipWindow::backgroundColourId, col::panelHi },
        { juce::TooltipWindow::textColourId, col::text },
        { juce::TooltipWindow::outlineColourId, col::outlineHi },
        { juce::TextEditor::backgroundColourId, col::panelHi },
        { juce::TextEditor::textColourId, col::text },
        { juce::TextEditor::highlightColourId, col::accent.withAlpha ((juce::uint8) 0x59) },
        { juce::TextEditor::outlineColourId, col::outline },
        { juce::TextEditor::focusedOutlineColourId, col::accent },
        { juce::CaretComponent::caretColourId, col::accent },
    };
    // Adding or removing a row breaks the build until this count is changed with it, so an entry
    // can't get lost unnoticed.
    static_assert (sizeof (table) / sizeof (table[0]) == 38);

    // Applied in table order, so if an ID were listed twice the later row would win.
    for (const auto& row : table)
        setColour (row.colourId, row.colour);
}

//==============================================================================
void KolvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    // Inset by half a pixel because a 1 px outline is centred on its path. For a width of 80 the
    // path runs from 0.5 to 79.5 and the stroke covers 0 to 80 without being clipped. The limits
    // stop a tiny button from producing a negative size.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                           juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    // Low buttons get a smaller radius. At scale 1 a 31 px high button takes the full 5 px, while
    // an 11 px one gets 10 * 0.28 = 2.8 px.
    const float corner = juce::jmin (scaled (5.0f), r.getHeight() * 0.28f);

    auto fill = on ? col::accent : col::raised;
    // Pressed is tested before highlighted, since a button held down under the mouse is normally
    // both.
    if (down)
        fill = on ? darker (col::accent, 0.15f) : darker (col::raised, 0.2f);
    else if (highlighted)
        fill = on ? brighter (col::accent, 0.1f) : brighter (col::raised, 0.12f);

    // Fades whatever fill the state chose, so a disabled button that is on can still be told from
    // one that is off. The outline below keeps its full strength.
    if (isDisabled (button))
        fill = fill.withMultipliedAlpha (0.45f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);

    // The toggled state decides first; hovering changes the outline just for a button that is off.
    g.setColour (on ? brighter (col::accent, 0.2f) : (highlighted ? col::outlineHi : col::outline));
    g.drawRoundedRectangle (r, corner, 1.0f);

    // False asks about the button itself and ignores focus held by a child component.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (col::accent.withAlpha ((juce::uint8) 0xB2));
        // r is already 1 px smaller than the button, so taking off 3 more leaves the ring 2 px
        // inside each edge: for a width of 80 it runs from 2 to 78.
        g.drawRoundedRectangle (
            { 2.0f, 2.0f, juce::jmax (r.getWidth() - 3.0f, 0.0f), juce::jmax (r.getHeight() - 3.0f, 0.0f) }, corner,
            1.0f);
    }
}

juce::Font KolvaneLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Follows the button height up to a scaled cap. At scale 1 a 16 px button gets 9.92, and from
    // about 19.4 px upwards the size stays at 12.
    return font (juce::jmin ((float) buttonHeight * 0.62f, scaled (12.0f)), true);
}

void KolvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // A button that is on has an accent fill, so its text switches to the dark background colour
    // to stay readable, with or without hover.
    auto colour = button.getToggleState() ? col::bg : (highlighted ? col::text : col::textDim);
    if (isDisabled (button))
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // One line only: a caption that is too wide is squeezed to at most 80 % of its normal width
    // before it gets shortened with an ellipsis.
    g.drawFittedText (button.getButtonText(),
                      { 3, 1, juce::jmax (button.getWidth() - 6, 0), juce::jmax (button.getHeight() - 2, 0) },
                      juce::Justification::centred, 1, 0.8f);
}

//==============================================================================
void KolvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (col::panel);
    // The border is drawn after the fill and lies inside the menu's bounds, so items that reach
    // the edge would cover it.
    g.setColour (col::outlineHi);
    g.drawRect (0, 0, width, height, 1);
}

void KolvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator has no text, tick or highlight, so it is finished here: a 1 px line at
    // mid-height, ending 8 px short of both sides.
    if (isSeparator)
    {
        const float cy = (float) area.getY() + (float) area.getHeight() * 0.5f;
        g.setColour (col::outline);
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + 8.0f, cy - 0.5f,
                                            juce::jmax ((float) area.getWidth() - 16.0f, 0.0f), 1.0f));
        return;
    }

    // Two pixels narrower on both sides, which keeps the highlight clear of the menu's 1 px
    // border.
    const juce::Rectangle<int> inner (area.getX() + 2, area.getY(), juce::jmax (area.getWidth() - 4, 0),
                                      area.getHeight());

    // An inactive item gets no highlight, so it doesn't look clickable under the mouse.
    if (isActive && isHighlighted)
    {
        // Read from the colour table and not the palette, so a later setColour() for this ID takes
        // effect here.
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (inner.toFloat(), 3.0f);
    }

    // The tick column is kept for every item so that ticked and unticked texts line up.
    const int tickWidth = juce::roundToInt ((float) area.getHeight() * 0.9f);
    if (isTicked)
    {
        // The tick is a dot centred in its column. For an item 24 px high the column is 22 px wide
        // and the dot is 5.28 px across.
        const float d = 0.22f * (float) area.getHeight();
        const float cx = (float) inner.getX() + (float) tickWidth / 2.0f;
        const float cy = (float) (area.getY() + area.getHeight() / 2);
        g.setColour (col::accent);
        g.fillEllipse (cx - d * 0.5f, cy - d * 0.5f, d, d);
    }

    // The first match wins: inactive beats the item's own colour, and that beats the highlight. An
    // item with its own colour therefore keeps it under the mouse and shows the highlight through
    // its background alone.
    juce::Colour colour = col::text;
    if (! isActive)
        colour = col::textFaint;
    else if (textColour != nullptr)
        colour = *textColour;
    else if (isHighlighted)
        colour = col::accent;

    // Begins after the tick column and stops 6 px before the inner right edge, where the shortcut
    // text is aligned.
    auto textArea = juce::Rectangle<int> (inner.getX() + tickWidth, area.getY(),
                                          juce::jmax (inner.getWidth() - tickWidth - 6, 0), area.getHeight());

    if (icon != nullptr)
    {
        // The icon gets a square as high as the item, or less if the text area is narrower. With 3
        // px kept free on all sides, a 24 px item leaves it 18 by 18.
        const int iconWidth = juce::jmin (textArea.getWidth(), area.getHeight());
        icon->drawWithin (g,
                          juce::Rectangle<float> ((float) textArea.getX() + 3.0f, (float) area.getY() + 3.0f,
                                                  (float) juce::jmax (iconWidth - 6, 0),
                                                  (float) juce::jmax (area.getHeight() - 6, 0)),
                          juce::RectanglePlacement::centred, 1.0f);
        // Moves the start of the text past the icon. Items without an icon reserve no such space.
        textArea.removeFromLeft (iconWidth);
    }

    g.setColour (colour);
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    // Drawn after the item text into the same area but aligned right, and always faint, whatever
    // colour the item has.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (col::textFaint);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void KolvaneLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    g.setFont (font (scaled (10.0f), true).withExtraKerningFactor (0.08f));
    g.setColour (col::textFaint);
    // Aligned to the bottom, so extra height in the area ends up above the name and the name stays
    // close to the items it heads.
    g.drawFittedText (sectionName,
                      { area.getX() + 10, area.getY() + 3, juce::jmax (area.getWidth() - 20, 0),
                        juce::jmax (area.getHeight() - 3, 0) },
                      juce::Justification::bottomLeft, 1);
}

juce::Font KolvaneLookAndFeel::getPopupMenuFont()
{
    // JUCE's default item sizing measures with this font too, so the menu's width follows the
    // scale together with the text.
    return font (scaled (13.0f), false);
}

//==============================================================================
void KolvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                       juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const float corner = juce::jmin (scaled (5.0f), r.getHeight() * 0.25f);
    // True includes children: the combo box's text label covers much of it, and without this the
    // hover look would vanish while the mouse is over the text.
    const bool hover = box.isMouseOver (true);

    g.setColour (isButtonDown ? brighter (col::panelHi, 0.05f) : col::panelHi);
    g.fillRoundedRectangle (r, corner);

    // Focus or a pressed button takes precedence over hover. Focus is asked with children
    // included, so an editable box also counts while its text is being edited.
    if (box.hasKeyboardFocus (true) || isButtonDown)
        g.setColour (col::accent.withAlpha ((juce::uint8) 0xCC));
    else
        g.setColour (hover ? col::outlineHi : col::outline);
    g.drawRoundedRectangle (r, corner, 1.0f);

    // The arrow is an open chevron sized by the height alone. In a box of 100 by 24, a is 6.24 and
    // the centre is (86.8, 12); the tips lie at x 83.68 and 89.92 and the point 3.12 px below
    // them, so both strokes run at 45 degrees.
    const float a = 0.26f * h;
    const float cx = w - 0.55f * h;
    const float cy = 0.5f * h;
    juce::Path arrow;
    arrow.startNewSubPath (cx - a / 2.0f, cy - 0.22f * a);
    arrow.lineTo (cx, cy + 0.28f * a);
    arrow.lineTo (cx + a / 2.0f, cy - 0.22f * a);
    g.setColour (hover || isButtonDown ? col::accent : col::textDim);
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font KolvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The same rule as for buttons with other numbers: 60 % of the height, capped at a scaled 12,
    // which at scale 1 is reached at 20 px.
    return font (juce::jmin ((float) box.getHeight() * 0.6f, scaled (12.0f)), false);
}

void KolvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves roughly a square of the box's height free on the right for the arrow. At scale 1 a
    // box of 100 by 24 puts the label from x 6 to 78, and the chevron starts near 83.7.
    label.setBounds (juce::roundToInt (scaled (6.0f)), 1,
                     box.getWidth() - box.getHeight() - juce::roundToInt (scaled (4.0f)), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void KolvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    // Two pixels stay free on each side, which gives the focus ring on the outer radius room for
    // its stroke.
    const float wIn = (float) juce::jmax (width - 4, 0);
    const float hIn = (float) juce::jmax (height - 4, 0);
    const float radius = juce::jmin (wIn, hIn) / 2.0f;
    // Below this the track, knob and pointer would run into each other, so nothing is drawn, not
    // even the focus ring.
    if (radius < 4.0f)
        return;

    const float cx = (float) x + 2.0f + wIn / 2.0f;
    const float cy = (float) y + 2.0f + hIn / 2.0f;

    const bool enabled = slider.isEnabled();
    // Hover and press are masked by the enabled state, so a disabled slider doesn't react to the
    // mouse; focus isn't masked.
    const bool hover = enabled && slider.isMouseOverOrDragging();
    const bool down = enabled && slider.isMouseButtonDown();
    const bool focused = slider.hasKeyboardFocus (true);

    // The track width is 11 % of the radius, kept within 2 to 6 px. A radius of 30 gives 3.3,
    // while 18 or less gives the minimum of 2.
    const float track = juce::jlimit (2.0f, 6.0f, radius * 0.11f);
    // Puts the outer edge of the stroke 1 px inside the radius. For radius 30 and track 3.3 the
    // arc is centred on 27.35 and ends at 29, clear of the focus ring at 30.
    const float arcRadius = radius - track / 2.0f - 1.0f;
    const juce::PathStrokeType arcStroke (track, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    auto strokeArc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path arc;
        // Angles are in radians, clockwise from twelve o'clock. The final true starts a new
        // sub-path, so no line leads in from elsewhere.
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, arcStroke);
    };

    // The full range goes first because the value arc is painted over it.
    strokeArc (startAngle, endAngle, hover ? col::outlineHi : col::outline);

    // Linear between the two end angles. With 1.2 pi and 2.8 pi, position 0.5 gives 2 pi, which is
    // straight up.
    const float valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    // At the very start the value arc is left out, as its rounded caps would show as a dot even
    // with no length.
    if (sliderPos > 0.001f)
        strokeArc (startAngle, valueAngle,
                   ! enabled ? col::textFaint : (down ? brighter (col::accent, 0.15f) : col::accent));

    // The knob's radius leaves a gap of 0.85 track widths to the inner edge of the arc. For radius
    // 30 it is about 22.9; at 3 or less the knob and its pointer are dropped and the arcs remain.
    const float body = arcRadius - 1.35f * track;
    if (body > 3.0f)
    {
        const auto top = hover ? brighter (col::raised, 0.18f) : brighter (col::raised, 0.1f);
        // Lighter at the top and darker at the bottom, which makes the knob look raised; hovering
        // lightens the top further.
        g.setGradientFill (
            juce::ColourGradient (top, cx, cy - body, darker (col::raised, 0.35f), cx, cy + body, false));
        g.fillEllipse (cx - body, cy - body, 2.0f * body, 2.0f * body);

        // Shrunk by 1 px and shifted by half a pixel, so the 1 px outline stays within the filled
        // disc.
        const float d = juce::jmax (2.0f * body - 1.0f, 0.0f);
        g.setColour (hover ? col::accent.withAlpha ((juce::uint8) 0x73)
                           : col::outlineHi.withAlpha ((juce::uint8) 0xB2));
        g.drawEllipse (cx - body + 0.5f, cy - body + 0.5f, d, d, 1.0f);

        const float sinV = std::sin (valueAngle);
        const float cosV = std::cos (valueAngle);
        juce::Path pointer;
        // Because the angle runs clockwise from the top and y grows downwards, x takes the sine
        // and y the negative cosine. At 0 or 2 pi this points up. The pointer spans 28 % to 92 %
        // of the knob's radius.
        pointer.startNewSubPath (cx + sinV * 0.28f * body, cy - cosV * 0.28f * body);
        pointer.lineTo (cx + sinV * 0.92f * body, cy - cosV * 0.92f * body);
        g.setColour (enabled ? col::text : col::textFaint);
        // The lower limit keeps the pointer visible on small knobs: a 2 px track would give just
        // 1.24 px, so 1.5 is used.
        g.strokePath (pointer, juce::PathStrokeType (juce::jmax (0.62f * track, 1.5f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    if (focused)
    {
        g.setColour (col::accent.withAlpha ((juce::uint8) 0x8C));
        g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 1.0f);
    }
}

juce::Label* KolvaneLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class allocates the label and the slider takes it over, so it isn't deleted here.
    // The settings below must follow this call, because the base sets colours of its own on the
    // label. The scale is read when the box is created.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (font (scaled (12.0f), false));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, col::text.withAlpha ((juce::uint8) 0xE0));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The label itself doesn't paint with the TextEditor IDs; it hands its explicitly set colours
    // to the editor it opens when the value is typed in.
    label->setColour (juce::TextEditor::backgroundColourId, col::panelHi);
    label->setColour (juce::TextEditor::textColourId, col::text);
    label->setColour (juce::TextEditor::highlightColourId, col::accent.withAlpha ((juce::uint8) 0x59));
    label->setColour (juce::TextEditor::focusedOutlineColourId, col::accent);
    return label;
}

//==============================================================================
void KolvaneLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto fw = (float) w;
    const auto fh = (float) h;
    g.setColour (isMouseOver || isMouseDragging ? col::accent : col::textFaint);
    // Seven percent of the shorter side, but at least 1 px, which applies up to a size of about
    // 14.
    const float thickness = juce::jmax (juce::jmin (fw, fh) * 0.07f, 1.0f);

    // Four parallel diagonals that get shorter towards the bottom right corner. With 20 by 20, f =
    // 0.6 runs from (12, 21) to (21, 12); the extra pixel lets the component's edge clip the line
    // ends cleanly.
    for (const float f : { 0.0f, 0.3f, 0.6f, 0.9f })
        g.drawLine (f * fw, fh + 1.0f, fw + 1.0f, f * fh, thickness);
}

//==============================================================================
juce::TextLayout KolvaneLookAndFeel::layoutTooltip (const juce::String& text) const
{
    // Both the measuring and the drawing of a tooltip come through here, so the line breaks agree
    // as long as the text and scale are the same.
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);
    s.append (text, font (scaled (12.0f), false), col::text);

    juce::TextLayout layout;
    // Wraps at a scaled 280 at most, then narrows the block so that the lines become similar in
    // length, which avoids a single word on the last one.
    layout.createLayoutWithBalancedLineLengths (s, scaled (280.0f));
    return layout;
}

juce::Rectangle<int> KolvaneLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);
    // Adds twice the 9 and 6 that drawTooltip() uses as padding; change them together. Rounding up
    // keeps a fraction of a pixel from cutting the text: a layout of 200.3 by 30 at scale 1 gives
    // 219 by 42.
    const int w = (int) std::ceil (layout.getWidth() + scaled (18.0f));
    const int h = (int) std::ceil (layout.getHeight() + scaled (12.0f));

    // Away from the pointer, towards the roomier half of the parent area.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 18;
    // In a parent 600 high from y 0, a pointer at 100 puts the top at 118, while one at 500 with a
    // height of 42 puts it at 450. The result may still stick out until the limits below.
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 8 : screenPos.y + 18;

    // Cut to the parent first, then shift the shortest way inside it.
    const int cutW = juce::jmin (w, parentArea.getWidth());
    // The cut also keeps the limits below in order: with a tip larger than the parent, the upper
    // bound would fall under the lower one, which jlimit doesn't allow. After the cut both bounds
    // are equal and the tip fills the parent.
    const int cutH = juce::jmin (h, parentArea.getHeight());
    const int fittedX = juce::jlimit (parentArea.getX(), parentArea.getRight() - cutW, x);
    const int fittedY = juce::jlimit (parentArea.getY(), parentArea.getBottom() - cutH, y);
    return { fittedX, fittedY, cutW, cutH };
}

void KolvaneLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (col::panelHi);
    g.setColour (col::accent);
    // The accent bar on the left goes before the border, which then runs over its outer pixel.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 2.0f, (float) height));
    g.setColour (col::outlineHi);
    g.drawRect (0, 0, width, height, 1);

    const float padX = scaled (9.0f);
    const float padY = scaled (6.0f);
    // Laid out again from the text, since nothing is kept from getTooltipBounds(). The area left
    // after the padding matches the measured size unless the tip was cut to its parent.
    layoutTooltip (text).draw (g, { padX, padY, juce::jmax ((float) width - 2.0f * padX, 0.0f),
                                    juce::jmax ((float) height - 2.0f * padY, 0.0f) });
}

//==============================================================================
void KolvaneLookAndFeel::drawCard (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    // The gradient is tied to the card's own top and bottom, so the shading spans the full height
    // at any size or position.
    g.setGradientFill (juce::ColourGradient (brighter (col::panel, 0.04f), r.getX(), r.getY(),
                                             darker (col::panel, 0.12f), r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, cornerSize);

    g.setColour (col::outline);
    // Half a pixel inside the fill, so the 1 px outline doesn't reach beyond r.
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                              juce::jmax (r.getHeight() - 1.0f, 0.0f) },
                            cornerSize, 1.0f);
}
