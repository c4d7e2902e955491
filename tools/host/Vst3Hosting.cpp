// JUCE's VST3 host (juce::VST3PluginFormat), for the tools and tests that load the built plug-in.
// The framework compiles it inside juce_audio_processors.cpp; here it is compiled on its own,
// after the part of that file's preamble it needs, from the same (patched) module. The rest of
// the module comes from the product library (cmake/Hosting.cmake says why that is sound).

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_SCOPED_THREAD_DPI_AWARENESS_SETTER 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if ! JUCE_PLUGINHOST_VST3
#error "compile with JUCE_PLUGINHOST_VST3=1 (cmake/Hosting.cmake)"
#endif

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress
#endif

namespace juce
{
// The framework's helper for running a call on the message thread and waiting for it, as its
// preamble defines it (a template: each file instantiates its own).
template <typename Callback> void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;

    MessageManager::callAsync (
        [&callback, &completionEvent]
        {
            callback();
            completionEvent.signal();
        });

    completionEvent.wait();
}
} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
