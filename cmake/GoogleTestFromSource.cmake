# Debian's GoogleTest libraries are built for the build machine. A cross
# build compiles GoogleTest from its sources (Debian's googletest package)
# with the cross compiler; its build defines the same GTest:: targets as
# find_package(GTest).
set(OSTREL_GOOGLETEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, compiled for cross builds")
if(NOT EXISTS ${OSTREL_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${OSTREL_GOOGLETEST_SOURCE_DIR} "
                      "(Debian: apt-get install googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project")
add_subdirectory(${OSTREL_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
foreach(library gtest gtest_main gmock gmock_main)
  # Not our code: its warnings are not ours to fix.
  set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
