# Installs as Linux plug-ins are installed, under any prefix (/usr for the Debian package,
# ~/.local for scripts/install.sh):
#   lib/vst3/Bandwarden.vst3, lib/lv2/Bandwarden.lv2   where hosts look for plug-ins
#   bin/bandwarden, bin/bandwarden-render              the Standalone and the offline renderer
#   share/applications, share/icons                    the Standalone's desktop entry and icon
#   share/man/man1, share/doc/bandwarden               manual pages, the user's guide and its pictures
# Plug-in folders sit in lib/ itself, not in the multiarch library folder: hosts scan
# /usr/lib/vst3 and /usr/lib/lv2.
set(BW_DESKTOP_ID com.kolvane.bandwarden)

install(DIRECTORY ${BW_VST3_PATH} DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${BW_LV2_PATH} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS ${BW_STANDALONE_PATH} DESTINATION bin RENAME bandwarden)
if(TARGET bandwarden-render)
  install(TARGETS bandwarden-render RUNTIME DESTINATION bin)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${BW_DESKTOP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${BW_DESKTOP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps)

# The VST3's factory presets where hosts look for them: presets/<vendor>/<plug-in> under
# /usr/share/vst3 and /usr/local/share/vst3 (scripts/install.sh links them into ~/.vst3/presets
# for a user). The LV2's are in its bundle.
if(BW_VST3_PRESETS_DIR)
  install(DIRECTORY ${BW_VST3_PRESETS_DIR}/ DESTINATION share/vst3/presets/Kolvane/Bandwarden)
endif()

# cpack -G DEB in the build folder: bandwarden_<version>_<arch>.deb, installing under /usr.
set(CPACK_PACKAGE_NAME bandwarden)
set(CPACK_PACKAGE_VENDOR Kolvane)
set(CPACK_PACKAGE_CONTACT "Kolvane <support@kolvane.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://kolvane.com)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Frequency-selective cross-track ducking (VST3, LV2, Standalone)")
set(CPACK_PACKAGE_DESCRIPTION "One instance on every track; the instances find each other through \
shared memory and each lowers exactly those frequency bands of its own track where another track \
collides with it. With an offline renderer that hosts the VST3.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The user's guide and the manual pages. The guide and its pictures go to share/doc/bandwarden,
# with an HTML rendering of it where Debian's python3-markdown is there to make one; the pages
# bandwarden(1) and bandwarden-render(1) go to share/man/man1, compressed as Debian ships them
# (gzip -n: no name or time stamp, so the same page always gives the same bytes).
set(BW_DOCS_DIR ${PROJECT_SOURCE_DIR}/docs)
set(BW_DOCS_OUT ${PROJECT_BINARY_DIR}/docs)
set(BW_DOC_OUTPUTS)
foreach(page bandwarden.1 bandwarden-render.1)
  add_custom_command(OUTPUT ${BW_DOCS_OUT}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BW_DOCS_OUT}
    COMMAND sh -c "gzip -9n -c \"$0\" >\"$1\"" ${BW_DOCS_DIR}/man/${page} ${BW_DOCS_OUT}/${page}.gz
    DEPENDS ${BW_DOCS_DIR}/man/${page}
    VERBATIM)
  list(APPEND BW_DOC_OUTPUTS ${BW_DOCS_OUT}/${page}.gz)
  install(FILES ${BW_DOCS_OUT}/${page}.gz DESTINATION share/man/man1)
endforeach()

# Debian's interpreter first: another python3 earlier on PATH (a pyenv, say) lacks Debian's modules.
if(NOT DEFINED BW_MANUAL_HTML)
  set(BW_MANUAL_HTML OFF)
  foreach(python /usr/bin/python3 python3)
    execute_process(COMMAND ${python} -c "import markdown" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(BW_MANUAL_HTML ON)
      set(BW_MANUAL_PYTHON ${python} CACHE INTERNAL "python3 with Python-Markdown, for the guide's HTML")
      break()
    endif()
  endforeach()
  set(BW_MANUAL_HTML ${BW_MANUAL_HTML} CACHE BOOL "Install the user's guide as HTML too (needs python3-markdown)")
  if(NOT BW_MANUAL_HTML)
    message(STATUS "No python3-markdown: the user's guide is installed as Markdown only")
  endif()
endif()
if(BW_MANUAL_HTML)
  add_custom_command(OUTPUT ${BW_DOCS_OUT}/handbuch.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BW_DOCS_OUT}
    COMMAND ${BW_MANUAL_PYTHON} ${BW_DOCS_DIR}/handbuch_html.py ${BW_DOCS_DIR}/handbuch.md ${BW_DOCS_OUT}/handbuch.html
    DEPENDS ${BW_DOCS_DIR}/handbuch.md ${BW_DOCS_DIR}/handbuch_html.py
    VERBATIM)
  list(APPEND BW_DOC_OUTPUTS ${BW_DOCS_OUT}/handbuch.html)
  install(FILES ${BW_DOCS_OUT}/handbuch.html DESTINATION share/doc/bandwarden)
endif()
add_custom_target(bw_docs ALL DEPENDS ${BW_DOC_OUTPUTS})
install(FILES ${BW_DOCS_DIR}/handbuch.md DESTINATION share/doc/bandwarden)
install(DIRECTORY ${BW_DOCS_DIR}/bilder DESTINATION share/doc/bandwarden FILES_MATCHING PATTERN "*.png")
