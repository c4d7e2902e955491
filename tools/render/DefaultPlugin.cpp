#include "tools/render/DefaultPlugin.h"

namespace bw::render
{
juce::String defaultPluginPath (const juce::File& program, const juce::String& buildPlugin)
{
    const auto installed = program.getParentDirectory().getChildFile (kInstalledPluginFromBin);
    return installed.isDirectory() ? installed.getFullPathName() : buildPlugin;
}

juce::File runningProgram()
{
    // On Linux the framework reads /proc/self/exe for this, which the kernel keeps resolved.
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath);
}
} // namespace bw::render
