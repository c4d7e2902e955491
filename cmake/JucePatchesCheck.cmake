# The check of the JUCE patch mechanism (cmake/JucePatches.cmake), run by ctest:
#   cmake -DBW_JUCE_MODULES_DIR=<modules> -DBW_JUCE_PATCHES_DIR=<patches> -DBW_WORK_DIR=<scratch>
#         -P cmake/JucePatchesCheck.cmake
# On copies of the affected modules it configures three frameworks: the package as it is (every
# patch applies), one that already has the first fix (that patch is skipped, the others apply),
# and one where the code around that fix differs as in another JUCE version (the configuration
# stops and names the patch).

file(GLOB patches "${BW_JUCE_PATCHES_DIR}/*.patch")
list(SORT patches)
list(GET patches 0 first)
get_filename_component(firstName "${first}" NAME)
include(${CMAKE_CURRENT_LIST_DIR}/JucePatchModules.cmake)
# The modules the patches touch, whole, as the mechanism copies them.
set(modules "")
foreach(patch IN LISTS patches)
  bw_juce_patch_modules("${patch}" touched)
  list(APPEND modules ${touched})
endforeach()
list(REMOVE_DUPLICATES modules)

function(make_framework name out)
  set(dir "${BW_WORK_DIR}/${name}/modules")
  file(REMOVE_RECURSE "${BW_WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  foreach(module IN LISTS modules)
    file(COPY "${BW_JUCE_MODULES_DIR}/${module}" DESTINATION "${dir}")
  endforeach()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

function(configure_patches modules_dir out_result out_text)
  get_filename_component(copies "${modules_dir}/../patched" ABSOLUTE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DBW_JUCE_MODULES_DIR=${modules_dir} -DBW_JUCE_PATCHES_DIR=${BW_JUCE_PATCHES_DIR}
            -DBW_JUCE_PATCHED_DIR=${copies} -P ${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  message(STATUS "${text}")
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# expect(<what went wrong> <condition>...)
macro(expect what)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${what}")
  endif()
endmacro()

# 1. The package as it is.
make_framework(package dir)
configure_patches("${dir}" result text)
expect("the patches do not apply to the package's modules" result EQUAL 0)
file(READ "${dir}/../patched/juce_audio_processors/format_types/juce_VST3Common.h" patched)
string(FIND "${patched}" "const auto& mapping = map[busIndex];" at)
expect("the private copy lacks the channel-mapping fix" at GREATER -1)
file(READ "${dir}/juce_audio_processors/format_types/juce_VST3Common.h" original)
string(FIND "${original}" "const auto& mapping = map[busIndex];" at)
expect("the patch touched the framework itself instead of the private copy" at EQUAL -1)

# 2. A framework that has the first fix already.
make_framework(fixed dir)
execute_process(COMMAND patch -s -p1 -d "${dir}" -i "${first}" INPUT_FILE /dev/null RESULT_VARIABLE result)
expect("could not prepare the already fixed framework" result EQUAL 0)
configure_patches("${dir}" result text)
expect("a framework that already has ${firstName} was refused" result EQUAL 0)
string(FIND "${text}" "${firstName}: already in the framework, skipped" at)
expect("${firstName} was not reported as skipped" at GREATER -1)

# 3. Another version: the code around the fix reads differently.
make_framework(other dir)
set(header "${dir}/juce_audio_processors/format_types/juce_VST3Common.h")
file(READ "${header}" content)
string(REPLACE "for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)"
               "for (size_t busIndex = 0; busIndex != map.size(); ++busIndex)" content "${content}")
file(WRITE "${header}" "${content}")
configure_patches("${dir}" result text)
expect("the configuration went on although ${firstName} does not apply" NOT result EQUAL 0)
string(FIND "${text}" "JUCE patch ${firstName} does not apply" at)
expect("the failure does not name ${firstName}" at GREATER -1)

file(REMOVE_RECURSE "${BW_WORK_DIR}")
message(STATUS "JUCE patches: applied, skipped when present, refused on another framework")
