#pragma once

#include "support/StubProcessor.h"
#include "ui/KolvaneLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <ostream>

// Offscreen rendering and pixel checks for the display tests: nothing here needs a window, a
// display connection or a running message loop.
namespace bw::test
{
inline juce::Image renderComponent (juce::Component& c, int w, int h)
{
    c.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// What every display draws first: its card over the whole component.
inline juce::Image renderCardOnly (int w, int h, float scale)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    KolvaneLookAndFeel::drawCard (g, { 0.0f, 0.0f, (float) w, (float) h }, 6.0f * scale);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return channelDistance (a, b) <= tolerance;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

inline bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                        const std::function<bool (juce::Colour)>& predicate)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Orange-red text or fills: strong red, weak blue, as accent and hot are and the greys are not.
inline bool isAccentLike (juce::Colour c)
{
    return c.getRed() > 120 && c.getRed() > c.getBlue() + 60;
}

inline juce::MouseEvent mouseEventAt (juce::Component& c, float x, float y, int clicks = 1)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, { x, y }, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, { x, y }, now, clicks, false);
}

// A bare processor for controls that need real host parameters.
using bw::support::StubProcessor;
} // namespace bw::test

namespace juce
{
// Readable failure messages for the string and colour comparisons of the UI tests.
inline void PrintTo (const String& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << "0x" << c.toDisplayString (true).toStdString();
}
} // namespace juce
