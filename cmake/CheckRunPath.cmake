# Fails when a program or shared library would search the current folder,
# or a folder named relative to it, for the libraries it loads: an empty
# entry, or one that starts with neither "/" nor $ORIGIN, in its run path
# (DT_RUNPATH or DT_RPATH). The loader takes an empty entry, a trailing ":"
# included, as the current folder.
#   cmake -DREADELF=<readelf> -DFILES=<file>|<file>... -P CheckRunPath.cmake
#   cmake -DREADELF=<readelf> -DINSTALL_FROM=<build dir> -DINSTALL_TO=<scratch dir>
#         -P CheckRunPath.cmake
# The second form installs the project into the scratch folder and checks
# every ELF file installed there.

function(run_path_problems file result_var)
  execute_process(COMMAND "${READELF}" -d "${file}" OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${file}: ${errors}")
  endif()
  set(problems "")
  # " 0x... (RUNPATH)            Library runpath: [a:b]"
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*" entries "${listing}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\(([A-Z]+)\\)[^[]*\\[(.*)\\]$" "\\1" tag "${entry}")
    string(REGEX REPLACE "^\\(([A-Z]+)\\)[^[]*\\[(.*)\\]$" "\\2" path "${entry}")
    # The sentinels keep an empty first, last or only entry in the list.
    string(REPLACE ":" ";" folders "<${path}>")
    set(bad "")
    foreach(folder IN LISTS folders)
      string(REGEX REPLACE "^<|>$" "" folder "${folder}")
      if(folder STREQUAL "")
        list(APPEND bad "an empty entry (the current folder)")
      elseif(NOT folder MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
        list(APPEND bad "'${folder}' (relative to the current folder)")
      endif()
    endforeach()
    if(bad)
      list(REMOVE_DUPLICATES bad)
      list(JOIN bad ", " bad)
      string(APPEND problems "  ${file}: ${tag} [${path}] has ${bad}\n")
    endif()
  endforeach()
  set(${result_var} "${problems}" PARENT_SCOPE)
endfunction()

if(DEFINED INSTALL_FROM)
  file(REMOVE_RECURSE "${INSTALL_TO}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${INSTALL_FROM}" --prefix "${INSTALL_TO}"
                  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Installing into ${INSTALL_TO} failed: ${errors}")
  endif()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false "${INSTALL_TO}/*")
  set(files "")
  foreach(file IN LISTS installed)
    if(NOT IS_SYMLINK "${file}")
      file(READ "${file}" magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        list(APPEND files "${file}")
      endif()
    endif()
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "Nothing installed into ${INSTALL_TO} is an ELF file")
  endif()
else()
  string(REPLACE "|" ";" files "${FILES}")
endif()

set(problems "")
foreach(file IN LISTS files)
  run_path_problems("${file}" file_problems)
  string(APPEND problems "${file_problems}")
endforeach()
if(problems)
  message(FATAL_ERROR "These run paths make the loader search the current folder, or one "
                      "relative to it:\n${problems}")
endif()
list(LENGTH files count)
message(STATUS "The run paths of ${count} files name only absolute and $ORIGIN folders")
