// bandwarden-render: renders stems offline through the built Bandwarden VST3, one instance per
// stem, so someone without a DAW can hear and see what the plug-in does.
#include "tools/render/DefaultPlugin.h"
#include "tools/render/Interrupt.h"
#include "tools/render/Run.h"

#include "common/EscapedText.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    using namespace bw::render;

    // With its length: without one the framework measures bytes that are no UTF-8 by one rule and
    // copies them by another, past the end of its allocation.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i], (int) std::strlen (argv[i])));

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
    try
    {
        return (int) run (options);
    }
    catch (const std::exception& e)
    {
        // Nothing the framework or a library throws leaves the program: one line, as every error,
        // and the stack unwound, so every temporary file is removed.
        std::fprintf (stderr, "bandwarden-render: interner Fehler: %s\n",
                      bw::escapedText (e.what(), std::strlen (e.what())).c_str());
    }
    catch (...)
    {
        std::fputs ("bandwarden-render: interner Fehler\n", stderr);
    }
    return (int) Exit::internal;
}
