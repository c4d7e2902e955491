#pragma once

#include <juce_core/juce_core.h>

namespace bw
{
// Where this user's measured transform plans are kept between processes (FFTW's wisdom, in our own
// file format: engine/FftWisdomFile.h): Kolvane/Bandwarden/fftw.wisdom in the user application
// data folder (~/.config on Linux, ~/Library on macOS).
juce::File transformWisdomFile();

// Gets measured transform plans for the lengths the engine was just prepared for. Offline (a
// bounce: the host said the plug-in may take its time) they are made before this returns, so
// that every frame of the render runs the same plans and renders repeat bit for bit; in real
// time they are made on the planner's own thread while audio already runs on the estimated ones,
// so a plug-in loads as fast as before. With the wisdom of an earlier process, either takes a
// few milliseconds.
void planTransforms (bool offline);
} // namespace bw
