# What the tools and tests do around the plug-in that the plug-in itself never does. The shipped
# plug-ins carry none of it.
#
# bw_message_loop: runs the message loop for a while (tools/host/MessageLoop.h), for every test
# and tool that waits for timers or asynchronous messages. The product library permits no modal
# loops, so the framework's runDispatchLoopUntil is not there.
#
# bw_plugin_hosting: JUCE's VST3 and LV2 hosts, for what loads the built plug-ins (the renderer,
# the editor pictures, the tests of the shipped binaries). The framework compiles them inside
# juce_audio_processors.cpp under JUCE_PLUGINHOST_VST3 and JUCE_PLUGINHOST_LV2, which the product
# library leaves off. tools/host/ compiles just those parts with the switches on, from the same
# patched module and with the product library's other definitions, and takes the rest of the
# module (AudioProcessor, AudioPluginFormatManager, the editors, ...) from the product library.
# That is sound because in juce_audio_processors the two switches change nothing but whether the
# format classes are declared and compiled (format_types/juce_VST3PluginFormat.*,
# juce_LV2PluginFormat.*, juce_audio_processors_lv2_libs.cpp, the X11 headers the preamble of
# juce_audio_processors.cpp includes for them), whether addDefaultFormats adds them (nobody here
# calls it), and whether the VST3 wrapper takes the Steinberg SDK's sources from the hosting code
# or compiles them itself (the shipped VST3 now does). No class has another layout, and no symbol
# is defined on both sides: the SDK's sources, lilv and each format's code are compiled only here.
# JUCE_MODAL_LOOPS_PERMITTED, which does change declarations in juce_gui_basics, is the product
# library's (off) on both sides.
#
# On Apple the VST3 host needs an Objective-C part of that preamble (NSViewComponentWithParent),
# which tools/host/ does not repeat: the tools and tests that host plug-ins are not built there.

add_library(bw_message_loop STATIC ${PROJECT_SOURCE_DIR}/tools/host/MessageLoop.cpp)
target_link_libraries(bw_message_loop PUBLIC bandwarden_core)

if(APPLE)
  message(STATUS "Plug-in hosting (renderer, editor pictures, tests of the shipped binaries): Linux only")
  return()
endif()

add_library(bw_plugin_hosting STATIC
  ${PROJECT_SOURCE_DIR}/tools/host/Vst3Hosting.cpp
  ${PROJECT_SOURCE_DIR}/tools/host/Lv2Hosting.cpp
  ${PROJECT_SOURCE_DIR}/tools/host/Lv2HostingLibraries.cpp)
target_link_libraries(bw_plugin_hosting PUBLIC bandwarden_core)
# PUBLIC: the hosts' own code sees the format classes declared.
target_compile_definitions(bw_plugin_hosting PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
# Compiled like the framework inside the product library.
set_target_properties(bw_plugin_hosting PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
