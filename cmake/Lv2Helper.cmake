# JUCE's LV2 build step runs juce_lv2_helper on the freshly built plug-in: it loads the module and
# constructs an instance to write the bundle's Turtle files. That instance would start as in a
# host, with the builder's HOME and the default bus: a START and a STOP line in the user's real
# diagnostic log and a slot on the live bus, where a running DAW's instances see it. The helper
# gets a HOME and a bus of its own instead, set before anything of the plug-in runs and removed
# again when it exits (tests/buildsteps/lv2_helper_isolation.sh checks this).
if(TARGET juce_lv2_helper)
  target_sources(juce_lv2_helper PRIVATE ${CMAKE_CURRENT_LIST_DIR}/lv2_helper/PrivateSession.cpp)
endif()
