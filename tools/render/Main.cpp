// bandwarden-render: renders stems offline through the built Bandwarden VST3, one instance per
// stem, so someone without a DAW can hear and see what the plug-in does.
#include "tools/render/DefaultPlugin.h"
#include "tools/render/Interrupt.h"
#include "tools/render/Run.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    using namespace bw::render;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto defaultPlugin = defaultPluginPath (runningProgram(), BW_DEFAULT_VST3);
    Options options;
    options.pluginPath = defaultPlugin;
    if (auto failure = parseOptions (args, options))
    {
        std::fprintf (stderr, "%s\n", failure.line().toRawUTF8());
        return (int) failure.code;
    }
    if (options.help)
    {
        std::fputs (helpText (defaultPlugin).toRawUTF8(), stdout);
        return 0;
    }

    installInterruptHandler();
    // The message loop serves the hosted instances (their timers, latency reports) and the fonts.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return (int) run (options);
}
