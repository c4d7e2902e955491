# The LV2 build step in a private session, the range of the LV2 latency port, and the files
# hosts read beside the plug-ins (below).
#
# JUCE's LV2 build step runs juce_lv2_helper on the freshly built plug-in: it loads the module and
# constructs an instance to write the bundle's Turtle files. That instance would start as in a
# host, with the builder's HOME and the default bus: a START and a STOP line in the user's real
# diagnostic log and a slot on the live bus, where a running DAW's instances see it. The helper
# gets a HOME and a bus of its own instead, set before anything of the plug-in runs and removed
# again when it exits (tests/buildsteps/lv2_helper_isolation.sh checks this).
if(TARGET juce_lv2_helper)
  target_sources(juce_lv2_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lv2_helper/PrivateSession.cpp)
endif()

# The largest latency the LV2 reports, the range of its latency port (patches/juce/0016): the
# transform length of the HQ level (engine/QualityLevels.h; the generic host test checks that the
# two agree).
if(TARGET Bandwarden_LV2)
  target_compile_definitions(Bandwarden_LV2 PRIVATE JucePlugin_LV2LatencyMaximum=4096)
endif()

# What hosts read beside the plug-ins, written from the product's own tables by bw_host_files
# (cmake/lv2_helper/HostFiles.cpp): the LV2's factory presets and parameter units go into its
# bundle, right after the framework's build step has written the bundle's description; the VST3's
# factory presets are files of a folder of their own, which the install puts where hosts look
# (cmake/Install.cmake): presets/<vendor>/<plug-in>, the names the VST3 module reports.
if(TARGET Bandwarden_LV2 AND TARGET Bandwarden_VST3)
  add_executable(bw_host_files ${CMAKE_CURRENT_LIST_DIR}/lv2_helper/HostFiles.cpp)
  target_link_libraries(bw_host_files PRIVATE bandwarden_core)

  # The framework's step rewrites the manifest whenever the LV2 is linked, so the files are written
  # right after it; a new bw_host_files links the LV2 again, so that its files are written too.
  add_dependencies(Bandwarden_LV2 bw_host_files)
  set_property(TARGET Bandwarden_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:bw_host_files>)
  add_custom_command(TARGET Bandwarden_LV2 POST_BUILD
    COMMAND bw_host_files lv2 "$<TARGET_FILE_DIR:Bandwarden_LV2>"
    VERBATIM)

  cmake_path(GET BW_VST3_PATH PARENT_PATH BW_VST3_BUNDLE_DIR)
  cmake_path(GET BW_VST3_BUNDLE_DIR PARENT_PATH BW_ARTEFACTS_CONFIG_DIR)
  set(BW_VST3_PRESETS_DIR ${BW_ARTEFACTS_CONFIG_DIR}/vst3-presets/Kolvane/Bandwarden)
  set(BW_VST3_PRESETS_STAMP ${CMAKE_CURRENT_BINARY_DIR}/vst3-presets-$<CONFIG>.stamp)
  add_custom_command(OUTPUT ${BW_VST3_PRESETS_STAMP}
    COMMAND bw_host_files vst3 "${BW_VST3_PRESETS_DIR}"
    COMMAND ${CMAKE_COMMAND} -E touch "${BW_VST3_PRESETS_STAMP}"
    DEPENDS bw_host_files
    VERBATIM)
  add_custom_target(bw_vst3_presets ALL DEPENDS ${BW_VST3_PRESETS_STAMP})
  add_dependencies(Bandwarden_VST3 bw_vst3_presets)
endif()
