# Fails when a C++ source or header of the project differs from
# clang-format's output: every *.h and *.cpp under the source folder, build
# trees left out.
#   cmake -DCLANG_FORMAT=<clang-format> -DSOURCE_DIR=<dir> [-DBINARY_DIR=<dir>]
#         -P CheckFormat.cmake
# The folders at the top, but for build trees (which can be large: a Wine
# prefix), searched in full.
file(GLOB top LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(sources "")
foreach(entry IN LISTS top)
  get_filename_component(name "${entry}" NAME)
  if(IS_DIRECTORY "${entry}" AND NOT name STREQUAL "build" AND NOT entry STREQUAL BINARY_DIR)
    file(GLOB_RECURSE found ${entry}/*.h ${entry}/*.cpp)
    list(APPEND sources ${found})
  endif()
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Some files are not formatted; run: clang-format -i <file>")
endif()
list(LENGTH sources count)
message(STATUS "${count} files are formatted")
