# Runs the runner with --against on two copies of the simulated library,
# each in a folder of its own (a/, b/) with its own korvan-sim.ini, and
# checks its exit status and output as RunProgram.cmake does.
#
#   -DPROGRAM=runner -DLIBRARY=built library -DLIBRARY_FILE_NAME=its name
#   -DSCRATCH=folder -DSETTINGS_A=lines -DSETTINGS_B=lines ("|" between lines)
#   -DARGS=a|b (the options after --library and --against)
#   -DEXPECT_EXIT=status -DSTDOUT=regex -DSTDERR=regex (both optional)
#   -DCALLS=regex (optional: what the calls file calls.csv must hold, whole)
#   -DEMULATOR=a|b (optional)
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE "${SCRATCH}")
foreach(side a b)
  file(MAKE_DIRECTORY "${SCRATCH}/${side}")
  file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${side}/${LIBRARY_FILE_NAME}")
  string(TOUPPER "${side}" upper)
  string(REPLACE "|" "\n" settings "${SETTINGS_${upper}}")
  file(WRITE "${SCRATCH}/${side}/korvan-sim.ini" "${settings}\n")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)
set(WORKING_DIRECTORY "${SCRATCH}")
# Each copy's settings from its file alone: none from the environment.
run_program(run "--library|a/${LIBRARY_FILE_NAME}|--against|b/${LIBRARY_FILE_NAME}|${ARGS}"
            "--unset=KORVAN_SIM_LATENCY|--unset=KORVAN_SIM_STALL|LC_ALL=C")
expect_run(run "${EXPECT_EXIT}")
if(DEFINED CALLS)
  file(READ "${SCRATCH}/calls.csv" calls)
  if(NOT calls MATCHES "^${CALLS}$")
    message(FATAL_ERROR "calls.csv does not match:\n  ${CALLS}\n--- calls.csv ---\n${calls}")
  endif()
endif()
