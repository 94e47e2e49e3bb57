# No program, built or installed, may search the current folder for the
# device library or anything else it loads: the run paths of every program,
# test program and shared library of the build, and of everything the
# install rules install, are read back from the files (CheckRunPath.cmake).
# Included last, once every target is defined.

function(ostrel_collect_binaries directory result_var)
  set(binaries "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      list(APPEND binaries "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    ostrel_collect_binaries(${subdirectory} nested)
    list(APPEND binaries ${nested})
  endforeach()
  set(${result_var} ${binaries} PARENT_SCOPE)
endfunction()

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_READELF)
  ostrel_collect_binaries(${PROJECT_SOURCE_DIR} binaries)
  list(JOIN binaries "|" binaries)
  add_test(NAME run_path_built
           COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} "-DFILES=${binaries}"
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunPath.cmake)
  add_test(NAME run_path_installed
           COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                   -DINSTALL_TO=${PROJECT_BINARY_DIR}/run-path-check
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunPath.cmake)
  # The runner's package without the window's: no Qt, and --plot still works.
  add_test(NAME runner_without_window_toolkit
           COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DINSTALL_FROM=${PROJECT_BINARY_DIR}
                   -DWORK=${PROJECT_BINARY_DIR}/runner-alone-check
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunnerAlone.cmake)
endif()
