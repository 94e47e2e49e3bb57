# Where the simulated device library lives, and how the programs find it.
#
# The library is the programs' own, not a library for other software: it
# is installed into a folder of its own, OSTREL_DEVICE_LIBRARY_DIR, and
# built into the same folder under the build tree, so one run path,
# relative to the program ($ORIGIN), finds it both where the program is
# built and where it is installed. One run path for both trees also means
# CMake never pads a build-tree run path for rewriting at install, padding
# that ends in empty entries, which the loader takes as the current folder.
# Windows has no run path: a program finds its DLLs beside it.

set(OSTREL_DEVICE_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/ostrel-speedtest)

# Installs a program into the binaries folder, as part of a package's
# component (packaging/CMakeLists.txt), with the run path that finds the
# device library.
function(ostrel_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(WIN32)
    return()
  endif()
  get_target_property(built_in ${target} BINARY_DIR)
  file(RELATIVE_PATH from_built ${built_in} ${PROJECT_BINARY_DIR}/${OSTREL_DEVICE_LIBRARY_DIR})
  file(RELATIVE_PATH from_installed /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${OSTREL_DEVICE_LIBRARY_DIR})
  if(NOT from_built STREQUAL from_installed)
    message(FATAL_ERROR "${target} is built in ${built_in}, where ${from_built} leads to the "
                        "device library, but ${from_installed} once installed: build it one "
                        "folder below the build tree's top, as installed below the prefix")
  endif()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
                                             INSTALL_RPATH "$ORIGIN/${from_installed}")
endfunction()

# The program loads the device library at start (device/library.h): it
# links the loader as its implementation of the operations, and finds the
# simulated library where it is built (an installed program, through the
# run path that ostrel_install_program gives it).
function(ostrel_loads_device_library target)
  target_link_libraries(${target} PRIVATE device_loader)
  set_target_properties(${target} PROPERTIES KORVAN_IMPLEMENTATION device_loader)
  add_dependencies(${target} korvan)
  if(NOT WIN32)
    get_target_property(built_in ${target} BINARY_DIR)
    file(RELATIVE_PATH to_library ${built_in} ${PROJECT_BINARY_DIR}/${OSTREL_DEVICE_LIBRARY_DIR})
    set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN/${to_library}")
  endif()
endfunction()
