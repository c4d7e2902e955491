# Installs as Linux plug-ins are installed, under any prefix (/usr for the Debian package,
# ~/.local for scripts/install.sh):
#   lib/vst3/Bandwarden.vst3, lib/lv2/Bandwarden.lv2   where hosts look for plug-ins
#   bin/bandwarden, bin/bandwarden-render              the Standalone and the offline renderer
#   share/applications, share/icons                    the Standalone's desktop entry and icon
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
