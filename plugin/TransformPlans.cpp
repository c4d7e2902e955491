/*
 * Gives the shared FFT planner its wisdom path before requesting measured plans, so both modes use
 * the same file; offline the call blocks, otherwise measuring runs in the background.
 */
#include "plugin/TransformPlans.h"

#include "engine/FftPlanner.h"

namespace bw
{
juce::File transformWisdomFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kolvane")
        .getChildFile ("Bandwarden")
        .getChildFile ("fftw.wisdom");
}

void planTransforms (bool offline)
{
    auto& planner = FftPlanner::get();
    planner.setWisdomFile (transformWisdomFile().getFullPathName().toStdString());
    if (offline)
        planner.measureNow();
    else
        planner.measureInBackground();
}
} // namespace bw
