# Fixes of our own to Debian's JUCE modules (patches/juce/*.patch; README.md says why each exists).
#
# The package stays the source: at configure time every module that a patch touches is copied
# whole into the build tree, the patches are applied to the copy, and everything that is built
# (the shared code, the plug-in wrappers, tests and tools) compiles that copy instead of the
# package's module. A whole module is copied, not single files, because module sources include
# their parts both through the include path and by relative paths.
#
# A patch that the framework already contains (it reverses cleanly) is skipped. A patch that
# neither applies nor reverses without fuzz, for instance on another JUCE version, stops the
# configuration: building without a fix that the product relies on must never pass unnoticed.
#
# Usable in script mode too (cmake -P), so a test can run the same checks on a copied framework:
#   cmake -DBW_JUCE_MODULES_DIR=<modules> -DBW_JUCE_PATCHES_DIR=<patches> -DBW_JUCE_PATCHED_DIR=<out>
#         -P cmake/JucePatches.cmake

include(${CMAKE_CURRENT_LIST_DIR}/JucePatchModules.cmake)

# Applies the patches in PATCHES_DIR (sorted by name) to private copies of the modules in
# MODULES_DIR under OUTPUT_DIR. Sets <MODULES_VAR> to the names of the modules copied.
function(bw_patch_juce_modules)
  cmake_parse_arguments(ARG "" "MODULES_DIR;PATCHES_DIR;OUTPUT_DIR;MODULES_VAR" "" ${ARGN})
  find_program(BW_PATCH_PROGRAM patch)
  if(NOT BW_PATCH_PROGRAM)
    message(FATAL_ERROR "JUCE patches: the 'patch' program is missing (run scripts/setup.sh)")
  endif()

  file(GLOB patches LIST_DIRECTORIES FALSE "${ARG_PATCHES_DIR}/*.patch")
  list(SORT patches)

  set(modules "")
  foreach(patch IN LISTS patches)
    get_filename_component(name "${patch}" NAME)
    # -f: never ask (a reversed-looking patch is not silently taken as reversed); -F0: no fuzz.
    set(check ${BW_PATCH_PROGRAM} --dry-run -f -s -p1 -F0 -d "${ARG_MODULES_DIR}" -i "${patch}")
    execute_process(COMMAND ${check} INPUT_FILE /dev/null RESULT_VARIABLE forward OUTPUT_VARIABLE forwardText
                    ERROR_VARIABLE forwardText)
    if(NOT forward EQUAL 0)
      execute_process(COMMAND ${check} -R INPUT_FILE /dev/null RESULT_VARIABLE reverse OUTPUT_QUIET ERROR_QUIET)
      if(reverse EQUAL 0)
        message(STATUS "JUCE patch ${name}: already in the framework, skipped")
        continue()
      endif()
      message(FATAL_ERROR "JUCE patch ${name} does not apply to ${ARG_MODULES_DIR} (another JUCE version?). "
                          "Rework or drop the patch.\n${forwardText}")
    endif()

    bw_juce_patch_modules("${patch}" touched)
    foreach(module IN LISTS touched)
      list(APPEND modules "${module}")
      list(APPEND patchesOf_${module} "${patch}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES modules)

  foreach(module IN LISTS modules)
    # The copy is rebuilt only when a patch or the package's module changes, so that a
    # reconfigure does not touch the copied files and recompile the framework.
    file(GLOB_RECURSE sources LIST_DIRECTORIES FALSE "${ARG_MODULES_DIR}/${module}/*")
    list(SORT sources)
    set(stamp "${ARG_MODULES_DIR}")
    foreach(file IN LISTS sources patchesOf_${module})
      file(SHA256 "${file}" hash)
      string(APPEND stamp "\n${file} ${hash}")
    endforeach()
    set(copy "${ARG_OUTPUT_DIR}/${module}")
    set(stampFile "${ARG_OUTPUT_DIR}/${module}.stamp")
    if(EXISTS "${stampFile}" AND IS_DIRECTORY "${copy}")
      file(READ "${stampFile}" previous)
      if(previous STREQUAL stamp)
        continue()
      endif()
    endif()

    file(REMOVE_RECURSE "${copy}" "${stampFile}")
    file(COPY "${ARG_MODULES_DIR}/${module}" DESTINATION "${ARG_OUTPUT_DIR}")
    foreach(patch IN LISTS patchesOf_${module})
      get_filename_component(name "${patch}" NAME)
      execute_process(COMMAND ${BW_PATCH_PROGRAM} -f -s -p1 -F0 --no-backup-if-mismatch -d "${ARG_OUTPUT_DIR}" -i "${patch}"
                      INPUT_FILE /dev/null RESULT_VARIABLE applied OUTPUT_VARIABLE text ERROR_VARIABLE text)
      if(NOT applied EQUAL 0)
        file(REMOVE_RECURSE "${copy}")
        message(FATAL_ERROR "JUCE patch ${name} failed on the copy of ${module}:\n${text}")
      endif()
      message(STATUS "JUCE patch ${name}: applied to ${module}")
    endforeach()
    file(WRITE "${stampFile}" "${stamp}")
  endforeach()

  set(${ARG_MODULES_VAR} "${modules}" PARENT_SCOPE)
endfunction()

# Builds <shared_code_target> and everything that takes its include directories (the plug-in
# wrappers, tests, tools) against the patched copies: the copies' folder comes first on the
# include path, and every JUCE module target's sources are taken from the copy. Module
# targets are INTERFACE libraries whose sources the consuming target compiles, so this also
# reaches the wrappers' sources (juce_audio_plugin_client_VST3, _LV2, ...).
function(bw_use_patched_juce_modules shared_code_target)
  set(copies "${CMAKE_BINARY_DIR}/juce-patched")
  bw_patch_juce_modules(MODULES_DIR "${BW_JUCE_MODULES_DIR}" PATCHES_DIR "${PROJECT_SOURCE_DIR}/patches/juce"
                        OUTPUT_DIR "${copies}" MODULES_VAR modules)
  if(NOT modules)
    return()
  endif()
  target_include_directories(${shared_code_target} BEFORE PRIVATE "${copies}")
  # Which modules come from the copies decides where each framework header is found, while the
  # include path stays the same: the first patch of another module must recompile everything,
  # which no compiler dependency file records. So the set is part of every compile line.
  list(JOIN modules ":" patchedModules)
  target_compile_definitions(${shared_code_target} PUBLIC BW_JUCE_PATCHED_MODULES=${patchedModules})

  get_directory_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}" BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" OR NOT target MATCHES "^juce_")
      continue()
    endif()
    get_target_property(sources ${target} INTERFACE_SOURCES)
    if(NOT sources)
      continue()
    endif()
    foreach(module IN LISTS modules)
      string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" original "${BW_JUCE_MODULES_DIR}/${module}/")
      list(TRANSFORM sources REPLACE "^${original}" "${copies}/${module}/")
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  bw_patch_juce_modules(MODULES_DIR "${BW_JUCE_MODULES_DIR}" PATCHES_DIR "${BW_JUCE_PATCHES_DIR}"
                        OUTPUT_DIR "${BW_JUCE_PATCHED_DIR}" MODULES_VAR modules)
  message(STATUS "JUCE patches: modules copied: ${modules}")
else()
  # The package's modules folder, from the target that find_package(JUCE) made for the module.
  get_target_property(BW_JUCE_MODULES_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
endif()
