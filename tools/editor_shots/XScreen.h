#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bw::shots
{
// What the picture tool does on the X screen besides drawing through JUCE: the hosted editor
// lives in the plug-in's own copy of the framework, so the tool reaches it only as a user
// would, with the pointer, and finds the plug-in's pop-up windows among the screen's windows.
// libX11 and libXtst are opened at run time, as JUCE itself opens libX11.

// Ignores X errors. JUCE installs its forgiving handler only in JUCEApplications; without a
// window manager some atoms JUCE asks for do not exist, and Xlib's default handler would end
// the process on the first BadAtom. Errors are harmless for pictures.
void installXErrorHandler();

// Moves the pointer to the screen point and presses and releases the left button there.
bool clickAt (juce::Point<int> screenPoint);

// The bounds of the largest mapped override-redirect window (a pop-up menu, a tooltip) on the
// screen, or an empty rectangle when none is shown.
juce::Rectangle<int> largestPopupBounds();

// Captures a rectangle of the X screen into a PNG file with ImageMagick (xwd as fallback).
bool captureScreen (juce::Rectangle<int> screenArea, const juce::File& file);
} // namespace bw::shots
