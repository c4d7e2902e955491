// JUCE's LV2 host (juce::LV2PluginFormat), for the tests that load the built plug-in. As with the
// VST3 host (Vst3Hosting.cpp), the framework's part is compiled here on its own, after the part of
// juce_audio_processors.cpp's preamble it needs; lilv and its libraries are in
// Lv2HostingLibraries.cpp.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#if ! JUCE_PLUGINHOST_LV2
#error "compile with JUCE_PLUGINHOST_LV2=1 (cmake/Hosting.cmake)"
#endif

#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
