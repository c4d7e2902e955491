# The JUCE modules a patch touches: the first folder of each file it patches (its "+++ b/" lines).
# Shared by the patch mechanism (JucePatches.cmake) and its check (JucePatchesCheck.cmake).
function(bw_juce_patch_modules patch out_var)
  file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
  set(touched "")
  foreach(line IN LISTS targets)
    string(REGEX REPLACE "^\\+\\+\\+ b/([^/\t ]+)/.*" "\\1" module "${line}")
    list(APPEND touched "${module}")
  endforeach()
  list(REMOVE_DUPLICATES touched)
  set(${out_var} "${touched}" PARENT_SCOPE)
endfunction()
