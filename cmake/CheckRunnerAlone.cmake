# Installs the runner's component alone (what the package
# ostrel-speedtest-cli holds) into a scratch folder, as on a lab machine
# without a desktop, and checks that:
#   - no ELF file of it needs a Qt library (readelf -d, NEEDED);
#   - the runner runs every test and draws an SVG picture;
#   - a PNG, whose painter comes with the window's component, is a clear
#     error with status 1 after the run's lines, and no file is written.
#   cmake -DREADELF=<readelf> -DINSTALL_FROM=<build dir> -DWORK=<scratch dir>
#         -P CheckRunnerAlone.cmake

include(${CMAKE_CURRENT_LIST_DIR}/RunProgram.cmake) # strip_machine_warnings
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${INSTALL_FROM}" --component runner
                        --prefix "${WORK}/prefix"
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Installing the runner's component failed: ${errors}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false "${WORK}/prefix/*")
set(elf_files 0)
foreach(file IN LISTS installed)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  math(EXPR elf_files "${elf_files} + 1")
  execute_process(COMMAND "${READELF}" -d "${file}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${file}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*Qt[^]\n]*\\]" qt "${listing}")
  if(qt)
    message(FATAL_ERROR "${file} needs Qt: ${qt}")
  endif()
endforeach()
if(elf_files LESS 2)
  message(FATAL_ERROR "The runner's component installed ${elf_files} ELF files: ${installed}")
endif()

set(runner "${WORK}/prefix/bin/ostrel-speedtest-cli")
set(ENV{KORVAN_SIM_LATENCY} none)
set(ENV{LC_ALL} C)
unset(ENV{LD_LIBRARY_PATH})

function(run expected_status)
  execute_process(COMMAND "${runner}" ${ARGN} WORKING_DIRECTORY "${WORK}/run"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  strip_machine_warnings(err)
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${ARGN}: status ${status}, not ${expected_status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(0 --all --loops 10 --plot times.svg)
file(READ "${WORK}/run/times.svg" svg)
if(NOT out MATCHES "\nTesting complete\n$" OR NOT svg MATCHES ">cbC3Scan</text>")
  message(FATAL_ERROR "The run or its SVG is incomplete:\n${out}\n${svg}")
endif()

run(1 --test cbDACDirect1 --loops 2 --plot times.png)
if(NOT out MATCHES "\nTesting complete\n$")
  message(FATAL_ERROR "The run's lines are not all there:\n${out}")
endif()
if(NOT err MATCHES "^ostrel-speedtest-cli: cannot write 'times.png': a PNG needs the drawing module libostrel-speedtest-png.so, which is installed with the window")
  message(FATAL_ERROR "The missing module is not said clearly:\n${err}")
endif()
if(EXISTS "${WORK}/run/times.png")
  message(FATAL_ERROR "A PNG was written without its painter")
endif()
message(STATUS "The runner alone needs no Qt, runs, draws an SVG, and says why a PNG needs more")
