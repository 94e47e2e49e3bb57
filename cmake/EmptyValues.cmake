# Before CMake 3.31 (CMP0174) cmake_parse_arguments leaves a keyword whose
# value is empty undefined, so that a test's STDOUT "" (no output at all)
# would check nothing. Sets <prefix>_<keyword> to "" for each of `keywords`
# that `arguments` (a function's "${ARGV}") gives an empty value.
function(ostrel_keep_empty_values prefix keywords arguments)
  set(previous "")
  foreach(argument IN LISTS arguments)
    if(previous IN_LIST keywords AND argument STREQUAL "")
      set(${prefix}_${previous} "" PARENT_SCOPE)
    endif()
    set(previous "${argument}")
  endforeach()
endfunction()
