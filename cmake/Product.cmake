# The plug-in and the one static library that holds all of the product's code.
#
# juce_add_plugin creates the static library `Bandwarden` (Bandwarden_SharedCode.a): the JUCE
# modules, compiled once, and every source of the product folders (BW_PRODUCT_FOLDERS below). The
# format targets (Bandwarden_VST3, Bandwarden_LV2, Bandwarden_Standalone, and AU on Apple) only add JUCE's
# thin wrapper around it. Tests, tools and benchmarks link the same library through
# `bandwarden_core`, so they exercise exactly the code that ships.

set(BW_LV2_URI "https://kolvane.com/plugins/bandwarden")

set(BW_FORMATS VST3 LV2 Standalone)
if(APPLE)
  list(APPEND BW_FORMATS AU)
endif()

juce_add_plugin(Bandwarden
  PRODUCT_NAME "Bandwarden"
  PLUGIN_NAME "Bandwarden"
  VERSION ${PROJECT_VERSION}
  COMPANY_NAME "Kolvane"
  COMPANY_WEBSITE "https://kolvane.com"
  COMPANY_EMAIL "support@kolvane.com"
  BUNDLE_ID "com.kolvane.bandwarden"
  PLUGIN_MANUFACTURER_CODE Klvn
  PLUGIN_CODE Bwdn
  DESCRIPTION "Frequency-selective cross-track ducking"
  FORMATS ${BW_FORMATS}
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE
  VST3_CATEGORIES Fx Dynamics
  AU_MAIN_TYPE kAudioUnitType_Effect
  LV2URI "${BW_LV2_URI}")

# The product folders, lowest layer first, bus and engine side by side (README.md, Layout); the
# unit tests mirror them.
set(BW_PRODUCT_FOLDERS common model bus engine presets plugin ui editor)
list(TRANSFORM BW_PRODUCT_FOLDERS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE BW_SOURCE_GLOBS)
list(TRANSFORM BW_SOURCE_GLOBS APPEND /*.cpp)
file(GLOB_RECURSE BW_SOURCES CONFIGURE_DEPENDS ${BW_SOURCE_GLOBS})
target_sources(Bandwarden PRIVATE ${BW_SOURCES})
target_include_directories(Bandwarden PUBLIC ${PROJECT_SOURCE_DIR})

# The version for the code, from the one in VERSION that project() read: "generated/Version.h".
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${PROJECT_BINARY_DIR}/include/generated/Version.h @ONLY)
target_include_directories(Bandwarden PUBLIC ${PROJECT_BINARY_DIR}/include)

target_compile_definitions(Bandwarden
  PUBLIC
    # Debian's JUCE 7.0.5 CMake does not hand LV2URI to the code; without this the LV2
    # descriptor carries a relative file:// URI.
    JucePlugin_LV2URI="${BW_LV2_URI}"
    # The LV2 class that matches the VST3 category Fx|Dynamics (read by the bundle writer,
    # patches/juce/0004-lv2-plugin-class.patch).
    JucePlugin_LV2PluginClass="lv2:DynamicsPlugin"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_FLAC=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0)
# Neither plug-in hosting nor modal loops, the framework's defaults (JUCE_PLUGINHOST_*,
# JUCE_MODAL_LOOPS_PERMITTED unset): the plug-in needs neither. The tools and tests that host
# the built plug-ins or run the message loop for a while get what they need from
# cmake/Hosting.cmake.

target_link_libraries(Bandwarden
  PRIVATE
    juce::juce_audio_utils
    juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# FFT backend: FFTW's single-precision real transforms instead of JUCE's built-in complex one,
# several times faster at the engine's lengths (bench/FftBackendBench.cpp). The engine calls FFTW
# itself, out of place (engine/RealFft.h: BW_REAL_FFT_USES_FFTW); juce::dsp::FFT, which the
# renderer's meter uses, takes it through JUCE's switch.
# Debian's libfftw3f.a is position-independent, so it links into the plug-in modules. Its symbols
# stay out of their export tables: a host or another plug-in with an FFTW of its own can then
# never be bound to ours, whose planner is serialised only among our own callers.
# Without it (a machine set up by hand), JUCE's built-in transform is used.
find_library(BW_FFTW3F_STATIC NAMES libfftw3f.a)
if(BW_FFTW3F_STATIC)
  target_compile_definitions(Bandwarden PUBLIC JUCE_DSP_USE_STATIC_FFTW=1 BW_REAL_FFT_USES_FFTW=1)
  # Linked from a copy whose objects each start their code on 64 bytes (Debian's start on 16):
  # where FFTW's loops fall relative to the processor's fetch windows then stays the same whatever
  # the size of the code linked before them. As it was, a change elsewhere moved them by 16
  # bytes and one HQ instance's forward transforms' last pass ran twice as long.
  # Made again only when Debian's archive is newer (a new copy would relink every binary), and
  # under its final name only once complete.
  set(BW_FFTW3F_LINKED ${BW_FFTW3F_STATIC})
  if(CMAKE_OBJCOPY AND NOT APPLE)
    set(BW_FFTW3F_ALIGNED ${CMAKE_BINARY_DIR}/fftw-aligned/libfftw3f.a)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BW_FFTW3F_STATIC})
    if(NOT EXISTS ${BW_FFTW3F_ALIGNED} OR ${BW_FFTW3F_STATIC} IS_NEWER_THAN ${BW_FFTW3F_ALIGNED})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fftw-aligned)
      execute_process(
        COMMAND ${CMAKE_OBJCOPY} --set-section-alignment .text=64 ${BW_FFTW3F_STATIC} ${BW_FFTW3F_ALIGNED}.part
        RESULT_VARIABLE BW_FFTW3F_ALIGN_RESULT ERROR_VARIABLE BW_FFTW3F_ALIGN_ERROR)
      if(BW_FFTW3F_ALIGN_RESULT EQUAL 0)
        file(RENAME ${BW_FFTW3F_ALIGNED}.part ${BW_FFTW3F_ALIGNED})
      else()
        file(REMOVE ${BW_FFTW3F_ALIGNED}.part ${BW_FFTW3F_ALIGNED})
        message(WARNING "objcopy could not align libfftw3f.a's code (${BW_FFTW3F_ALIGN_ERROR}); linking it as it is")
      endif()
    endif()
    if(EXISTS ${BW_FFTW3F_ALIGNED})
      set(BW_FFTW3F_LINKED ${BW_FFTW3F_ALIGNED})
    endif()
  endif()
  target_link_libraries(Bandwarden PRIVATE ${BW_FFTW3F_LINKED})
  if(NOT APPLE)
    target_link_options(Bandwarden INTERFACE -Wl,--exclude-libs,libfftw3f.a)
  endif()
else()
  message(WARNING "libfftw3f.a not found: building with JUCE's built-in FFT (slower); run scripts/setup.sh")
endif()

# The shipped binaries keep only what the plug-in reaches. Each JUCE module is compiled as one
# file, so the linker would otherwise take all of every module the plug-in touches (the JavaScript
# engine, the code editor, the plug-in list and scanner, the processor graph, ...). Exported entry
# points and static initialisers are roots, so nothing a host or the framework looks up is lost.
# The planted variants of the plug-ins in tests/ are linked the same way.
if(NOT APPLE)
  target_compile_options(Bandwarden PUBLIC -ffunction-sections -fdata-sections)
  set(BW_SHIPPED_LINK_OPTIONS -Wl,--gc-sections)
  foreach(format IN LISTS BW_FORMATS)
    target_link_options(Bandwarden_${format} PRIVATE ${BW_SHIPPED_LINK_OPTIONS})
  endforeach()
endif()

# XML from outside (host state blocks, preset files) is read by expat (common/SafeXml.cpp), Debian's
# shared library, so that its security fixes reach the plug-in without a rebuild.
find_package(EXPAT REQUIRED)
target_link_libraries(Bandwarden PRIVATE EXPAT::EXPAT)

if(NOT APPLE)
  find_package(Threads REQUIRED)
  target_link_libraries(Bandwarden PUBLIC Threads::Threads rt)
endif()

# What tests, tools and benchmarks link: the shared code plus the JUCE headers and the
# module definitions it was compiled with (the plug-in wrappers get them the same way).
add_library(bandwarden_core INTERFACE)
target_link_libraries(bandwarden_core INTERFACE Bandwarden)
target_include_directories(bandwarden_core INTERFACE $<TARGET_PROPERTY:Bandwarden,INCLUDE_DIRECTORIES>)
target_compile_definitions(bandwarden_core INTERFACE
  $<FILTER:$<TARGET_PROPERTY:Bandwarden,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)

# Paths of the shipped binaries, for the tests that host them, the renderer's default and the
# install rules: the format targets' own record of their artefact (JUCE_PLUGIN_ARTEFACT_FILE).
# They are generator expressions, as the build type is known only at build time with a
# multi-config generator (Xcode); use them where those are evaluated (compile definitions, test
# commands, custom commands, install rules).
get_target_property(BW_VST3_PATH Bandwarden_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(BW_LV2_PATH Bandwarden_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
cmake_path(GET BW_LV2_PATH PARENT_PATH BW_LV2_BUNDLE_DIR) # the folder that holds the .lv2 bundle
set(BW_STANDALONE_PATH $<TARGET_FILE:Bandwarden_Standalone>)
