/*
 * Checks the look-and-feel through its JUCE callbacks: tooltip placement and painting, rotary
 * knobs, buttons, popup menu items, the card background, widget colours and fonts. Placement tests
 * call getTooltipBounds() with chosen pointers and parent areas, while painting tests draw into a
 * small image and compare single pixels or regions with palette colours. The one piece of state
 * the tests change on the look-and-feel itself is its scale, which affects text sizes and the
 * tooltip's size but not its distance from the pointer. Each test makes its own instance, so a
 * changed scale does not leak into the next one.
 */
#include "tests/ui/UiTestSupport.h"
#include "ui/KolvaneLookAndFeel.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bw::ui;
using bw::test::nearColour;

namespace
{
const juce::String kShortTip ("Snapshot A.");
const juce::String kLongTip = juce::String::fromUTF8 (
    "Rolle: TRACK = normale Spur · MASTER = Zentrale mit Kollisions-Matrix; Amount und Mix wirken dann global auf "
    "alle Spuren.");

// The size a tooltip asks for when nothing constrains it.
juce::Rectangle<int> freeTooltip (KolvaneLookAndFeel& lf, const juce::String& text)
{
    // The pointer at the origin lies in the upper left half, so nothing flips, and the huge parent
    // never forces a cut or a shift. The result starts at (18, 18), and its size is the natural
    // one that the placement tests build on.
    return lf.getTooltipBounds (text, { 0, 0 }, { 0, 0, 100000, 100000 });
}
} // namespace

// Each axis is decided on its own by which half of the parent the pointer is in. Right and below
// the pointer the gap is 18 px, so a pointer at (100, 100) opens at (118, 118). On the other sides
// the far edge keeps 12 px to the left or 8 px above. The centre itself does not flip, so the
// comparison must be strict: (500, 400) stays right and below, (501, 401) flips both ways.
TEST (LookAndFeel, TooltipOpensOnTheRoomierSideOfThePointer)
{
    KolvaneLookAndFeel lf;
    const auto size = freeTooltip (lf, kShortTip);
    const int w = size.getWidth();
    const int h = size.getHeight();
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    struct Case
    {
        const char* where;
        juce::Point<int> pointer;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { "top left", { 100, 100 }, { 118, 118, w, h } },
        { "bottom right flips left and up", { 900, 700 }, { 900 - w - 12, 700 - h - 8, w, h } },
        { "top right flips left only", { 900, 100 }, { 900 - w - 12, 118, w, h } },
        { "bottom left flips up only", { 100, 700 }, { 118, 700 - h - 8, w, h } },
        { "exactly on the centre counts as left and top", { 500, 400 }, { 518, 418, w, h } },
        { "one right of the centre flips", { 501, 401 }, { 501 - w - 12, 401 - h - 8, w, h } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.getTooltipBounds (kShortTip, c.pointer, parent), c.expected) << c.where;
}

TEST (LookAndFeel, TooltipStaysInsideTheParentArea)
{
    KolvaneLookAndFeel lf;
    const auto size = freeTooltip (lf, kLongTip);
    // The cases below only make sense for a wide tooltip: it must overrun the right edge of the
    // narrow parent and be wider than the 120 px of the tiny one.
    ASSERT_GT (size.getWidth(), 150);

    // Left half, but too wide for the room to the right of the pointer: shifted back inside.
    const juce::Rectangle<int> narrow (50, 20, size.getWidth() + 60, 600);
    // With a tooltip 200 px wide, the parent spans x 50 to 310 and the pointer sits at 175. The
    // tooltip would cover 193 to 393, so it moves left by 83 px. It keeps its width, and y stays
    // at 40 + 18 = 58.
    const auto shifted = lf.getTooltipBounds (kLongTip, { narrow.getCentreX() - 5, 40 }, narrow);
    EXPECT_EQ (shifted.getRight(), narrow.getRight());
    EXPECT_EQ (shifted.getWidth(), size.getWidth());
    EXPECT_EQ (shifted.getY(), 58);

    // Larger than the parent in both directions: cut to the parent's size and placed in it.
    const juce::Rectangle<int> tiny (10, 10, 120, 30);
    const auto cut = lf.getTooltipBounds (kLongTip, { 120, 35 }, tiny);
    // The cut must come before the placement, as no position would bring a larger box inside the
    // parent.
    EXPECT_EQ (cut, tiny);
}

TEST (LookAndFeel, TooltipGrowsWithTheScale)
{
    KolvaneLookAndFeel lf;
    const auto atOne = freeTooltip (lf, kShortTip);
    lf.scale = 1.8f;
    const auto atScale = freeTooltip (lf, kShortTip);

    // Text, padding and font all scale; only rounding up to whole pixels differs.
    EXPECT_NEAR (atScale.getWidth(), atOne.getWidth() * 1.8, 3.0);
    EXPECT_NEAR (atScale.getHeight(), atOne.getHeight() * 1.8, 3.0);
    // The offsets from the pointer do not scale.
    EXPECT_EQ (atScale.getPosition(), juce::Point<int> (18, 18));
}

TEST (LookAndFeel, TooltipHasAnAccentStripeOnPanelHi)
{
    KolvaneLookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        // The graphics context ends with this block, so drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        lf.drawTooltip (g, kShortTip, 200, 40);
    }
    // The stripe starts at x 1 because the outline owns x 0. The outline has to stay intact on the
    // left edge just as on the right one.
    EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), col::accent.getARGB()) << "stripe inside the outline";
    EXPECT_EQ (image.getPixelAt (0, 20).getARGB(), col::outlineHi.getARGB());
    EXPECT_EQ (image.getPixelAt (199, 20).getARGB(), col::outlineHi.getARGB());
    EXPECT_EQ (image.getPixelAt (190, 30).getARGB(), col::panelHi.getARGB());
}

//==============================================================================
namespace
{
juce::Image drawKnob (KolvaneLookAndFeel& lf, juce::Slider& slider, int size, float pos)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // JUCE measures rotary angles clockwise from the top, so the arc runs from the lower left over
    // the top to the lower right, a sweep of 1.5 pi or 270 degrees.
    lf.drawRotarySlider (g, 0, 0, size, size, pos, juce::MathConstants<float>::pi * 1.25f,
                         juce::MathConstants<float>::pi * 2.75f, slider);
    return image;
}

bool isBlank (const juce::Image& image)
{
    return bw::test::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}
} // namespace

// The radius is half of the size less 2 px on each side: 11 px gives 3.5 and 12 px gives 4. The
// eight pixels in the name are the smallest diameter, not the component size.
TEST (LookAndFeel, RotaryKnobNeedsEightPixelsToDraw)
{
    KolvaneLookAndFeel lf;
    juce::Slider slider;
    EXPECT_TRUE (isBlank (drawKnob (lf, slider, 11, 0.5f))) << "radius 3.5 draws nothing";
    EXPECT_FALSE (isBlank (drawKnob (lf, slider, 12, 0.5f))) << "radius 4 draws the arcs";
}

TEST (LookAndFeel, SmallKnobsDropTheBodyButKeepTheArcs)
{
    KolvaneLookAndFeel lf;
    juce::Slider slider;
    struct Case
    {
        int size;
        bool body;
    };
    // 19 px: radius 7.5, track 2, body radius 2.8. 20 px: radius 8, body radius 3.3.
    for (const auto& c : { Case{ 19, false }, Case{ 20, true }, Case{ 60, true } })
    {
        // At position 0 no value arc covers the track, so the image of the 19 px knob is kept from
        // being blank by the background arc alone.
        const auto image = drawKnob (lf, slider, c.size, 0.0f);
        const auto centre = image.getPixelAt (c.size / 2, c.size / 2);
        // The arcs do not reach the centre, so an almost opaque centre pixel means that the body
        // was drawn.
        EXPECT_EQ (centre.getAlpha() > 200, c.body) << c.size << " px";
        EXPECT_FALSE (isBlank (image)) << c.size << " px";
    }
}

TEST (LookAndFeel, ValueArcShowsOnlyAboveTheMinimum)
{
    KolvaneLookAndFeel lf;
    juce::Slider slider;
    const int size = 64;
    // A point on the arc just past the start angle.
    const float radius = (size - 4) / 2.0f;
    // This repeats the knob's own geometry and must change together with it. For 64 px the radius
    // is 30, the track 3.3 px wide and the middle of the arc 27.35 px from the centre.
    const float track = juce::jlimit (2.0f, 6.0f, radius * 0.11f);
    const float arcRadius = radius - track / 2.0f - 1.0f;
    const float angle = juce::MathConstants<float>::pi * 1.25f + 0.15f;
    // Because angles start at the top and run clockwise, x uses the sine and y the negative
    // cosine. The sampled point is (10, 48), at the lower left.
    const int px = juce::roundToInt (size / 2.0f + std::sin (angle) * arcRadius);
    const int py = juce::roundToInt (size / 2.0f - std::cos (angle) * arcRadius);

    struct Case
    {
        float pos;
        juce::Colour arc;
    };
    // At position 0.5 the value arc is 0.75 pi long, about 2.36 rad, and so well past the sampled
    // 0.15 rad.
    for (const auto& c : { Case{ 0.0f, col::outline }, Case{ 0.001f, col::outline }, Case{ 0.5f, col::accent } })
        EXPECT_TRUE (nearColour (drawKnob (lf, slider, size, c.pos).getPixelAt (px, py), c.arc, 2)) << "pos " << c.pos;

    slider.setEnabled (false);
    EXPECT_TRUE (nearColour (drawKnob (lf, slider, size, 0.5f).getPixelAt (px, py), col::textFaint, 2))
        << "a disabled knob shows its value in textFaint";
}

//==============================================================================
TEST (LookAndFeel, ButtonFillFollowsToggleHoverPressAndEnablement)
{
    KolvaneLookAndFeel lf;
    juce::TextButton button;
    button.setSize (60, 24);

    struct Case
    {
        const char* what;
        bool on, highlighted, down, enabled;
        juce::Colour fill;
    };
    // Hovering brightens the fill and pressing darkens it, and pressing wins when both flags are
    // set, as in the third case. Disabling keeps the toggle colour but lowers its alpha to 115 of
    // 255, about 45 percent.
    const Case cases[] = {
        { "off", false, false, false, true, col::raised },
        { "off hovered", false, true, false, true, juce::Colour (0xFF363940u) },
        { "off pressed", false, true, true, true, juce::Colour (0xFF191C23u) },
        { "on", true, false, false, true, col::accent },
        { "on hovered", true, true, false, true, juce::Colour (0xFFFF8845u) },
        { "on pressed", true, false, true, true, juce::Colour (0xFFDD6C2Cu) },
        { "on disabled", true, false, false, false, col::accent.withAlpha ((juce::uint8) 115) },
        { "off disabled", false, false, false, false, col::raised.withAlpha ((juce::uint8) 115) },
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // On the window background, so translucent fills compare without unpremultiplying.
        juce::Image image (juce::Image::RGB, 60, 24, true);
        {
            juce::Graphics g (image);
            g.fillAll (col::bg);
            // Green stands for the colour a button would pass in. None of the expected fills
            // contains it, so the look-and-feel must choose by toggle state and ignore this
            // argument.
            lf.drawButtonBackground (g, button, juce::Colours::green, c.highlighted, c.down);
        }
        // An opaque fill replaces the background here, and a translucent one is blended with it,
        // so one comparison serves the enabled and the disabled cases.
        const auto expected = col::bg.overlaidWith (c.fill);
        EXPECT_TRUE (nearColour (image.getPixelAt (30, 12), expected, 1))
            << c.what << ": " << image.getPixelAt (30, 12).toDisplayString (true) << " vs "
            << expected.toDisplayString (true);
    }
}

TEST (LookAndFeel, DisabledToggledButtonTextIsHalfAlphaBackground)
{
    KolvaneLookAndFeel lf;
    juce::TextButton button (juce::String::fromUTF8 ("█"));
    button.setSize (60, 24);
    button.setToggleState (true, juce::dontSendNotification);
    button.setEnabled (false);

    // The image starts out transparent and only the text is drawn, so the alpha of the text can be
    // read directly from the pixel.
    juce::Image image (juce::Image::ARGB, 60, 24, true);
    {
        juce::Graphics g (image);
        lf.drawButtonText (g, button, false, false);
    }
    // A full-block glyph gives solid text pixels in the middle of the button.
    const auto c = image.getPixelAt (30, 12);
    EXPECT_NEAR (c.getAlpha(), 128, 2);
    // The alpha was checked above and is set to full here, so that only the colour is compared.
    // The tolerance covers rounding from premultiplied storage at half alpha.
    EXPECT_TRUE (nearColour (c.withAlpha ((juce::uint8) 255), col::bg, 2)) << c.toDisplayString (true);
}

TEST (LookAndFeel, TickedAndUntickedMenuItemsAlignTheirText)
{
    KolvaneLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 220, 24);
    auto draw = [&] (bool ticked, bool highlighted)
    {
        juce::Image image (juce::Image::RGB, 220, 24, true);
        juce::Graphics g (image);
        // The menu background goes first because an item that is not highlighted leaves it
        // visible, as the last check of this test shows.
        lf.drawPopupMenuBackground (g, 220, 24);
        // After the area come the flags for separator, active, highlighted, ticked and submenu, in
        // that order. They are all plain bools, so a swapped pair would compile without complaint.
        lf.drawPopupMenuItem (g, area, false, true, highlighted, ticked, false, "Bass", {}, nullptr, nullptr);
        return image;
    };

    const auto plain = draw (false, false);
    const auto ticked = draw (true, false);
    // The tick gets 0.9 of the row height after a 2 px inset: 24 * 0.9 = 21.6 rounds to 22, so the
    // text area starts at x 24. That space is kept free without a tick as well, or the names in a
    // menu would not line up.
    const int tickColumn = 2 + juce::roundToInt (24 * 0.9f);

    EXPECT_FALSE (bw::test::sameRegion (plain, ticked, { 0, 0, tickColumn, 24 })) << "the tick is drawn";
    EXPECT_TRUE (bw::test::sameRegion (plain, ticked, { tickColumn, 0, 220 - tickColumn, 24 }))
        << "the text sits at the same place";
    EXPECT_TRUE (nearColour (ticked.getPixelAt (2 + tickColumn / 2 - 1, 12), col::accent, 40));

    // A highlighted item sits on accent at alpha 0x29.
    const auto highlighted = draw (false, true);
    // x 200 is far to the right of the short name, so the pixel shows only the fill.
    EXPECT_TRUE (nearColour (highlighted.getPixelAt (200, 12),
                             col::panel.overlaidWith (col::accent.withAlpha ((juce::uint8) 0x29)), 1));
    EXPECT_EQ (plain.getPixelAt (200, 12).getARGB(), col::panel.getARGB());
}

TEST (LookAndFeel, CardIsAGradientWithAnOutline)
{
    const auto card = bw::test::renderCardOnly (100, 100, 1.0f);
    const auto top = card.getPixelAt (50, 2);
    const auto bottom = card.getPixelAt (50, 97);
    // The samples lie 2 px inside the edges to miss the outline, so they are slightly off the ends
    // of the gradient. The tolerance of 2 absorbs that.
    EXPECT_TRUE (nearColour (top, brighter (col::panel, 0.04f), 2)) << top.toDisplayString (true);
    EXPECT_TRUE (nearColour (bottom, darker (col::panel, 0.12f), 2)) << bottom.toDisplayString (true);
    EXPECT_EQ (card.getPixelAt (50, 0).getARGB(), col::outline.getARGB());
    EXPECT_EQ (card.getPixelAt (0, 50).getARGB(), col::outline.getARGB());
    EXPECT_EQ (card.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
}

TEST (LookAndFeel, JuceWidgetsUseTheProductColours)
{
    KolvaneLookAndFeel lf;
    struct Case
    {
        int colourId;
        juce::Colour expected;
    };
    // The highlight uses the same alpha, 0x29, that the menu item test finds when it draws a
    // highlighted row. The two must change together.
    const Case cases[] = {
        { juce::PopupMenu::highlightedBackgroundColourId, col::accent.withAlpha ((juce::uint8) 0x29) },
        { juce::Slider::textBoxTextColourId, col::text.withAlpha ((juce::uint8) 0xE0) },
        { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::focusedOutlineColourId, col::accent },
        { juce::CaretComponent::caretColourId, col::accent },
        { juce::ResizableWindow::backgroundColourId, col::bg },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lf.findColour (c.colourId).getARGB(), c.expected.getARGB()) << std::hex << c.colourId;

    // JUCE keeps the colour scheme apart from the colours registered by id, so a correct id table
    // does not prove that the scheme is right.
    const auto scheme = lf.getCurrentColourScheme();
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::menuBackground), col::panelHi);
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::highlightedText), col::bg);
}

TEST (LookAndFeel, SliderTextBoxIsCentredInTheScaledFont)
{
    KolvaneLookAndFeel lf;
    lf.scale = 1.8f;
    juce::Slider slider;
    // createSliderTextBox() hands over a new label that the caller owns, so it goes straight into
    // a unique_ptr.
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 12.0f * 1.8f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), col::panelHi);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
}

TEST (LookAndFeel, FontsScaleButFixedSizesDoNot)
{
    KolvaneLookAndFeel lf;
    juce::TextButton button;
    juce::ComboBox box;
    box.setSize (200, 40);

    for (const float s : { 1.0f, 1.8f })
    {
        lf.scale = s;
        EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 13.0f * s);
        // The button font is the smaller of 12 times the scale and 0.62 of the button height. For
        // 40 px the height would allow 24.8, so 21.6 wins at scale 1.8. For 10 px the limit of 6.2
        // applies at both scales.
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 12.0f * s) << "tall button: scaled 12";
        EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 10).getHeight(), 6.2f) << "short button: 0.62 of its height";
        EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), juce::jmin (24.0f, 12.0f * s));
    }
}
