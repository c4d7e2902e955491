# The LV2 build step in a private session, and the range of the LV2 latency port (below).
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
