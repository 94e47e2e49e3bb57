# Runs the runner with an output that names a file the run reads (its
# device library or the simulator's settings file beside it) and checks
# that it is refused before the run (status 2, the message) and that the
# file is as it was.
#
#   -DPROGRAM=runner -DLIBRARY=built library -DLIBRARY_FILE_NAME=its name
#   -DSCRATCH=folder -DARGS=a|b (the options; "lab/" holds the library, its
#   korvan-sim.ini, a symbolic link link.so and a hard link hard.so to it,
#   and "other/" a second copy) -DSTDERR=regex -DEMULATOR=a|b (optional)
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE "${SCRATCH}")
foreach(folder lab other)
  file(MAKE_DIRECTORY "${SCRATCH}/${folder}")
  file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${folder}/${LIBRARY_FILE_NAME}")
endforeach()
file(WRITE "${SCRATCH}/lab/korvan-sim.ini" "KORVAN_SIM_LATENCY=none\n")
file(CREATE_LINK "${LIBRARY_FILE_NAME}" "${SCRATCH}/lab/link.so" SYMBOLIC)
file(CREATE_LINK "${SCRATCH}/lab/${LIBRARY_FILE_NAME}" "${SCRATCH}/lab/hard.so")
set(inputs lab/${LIBRARY_FILE_NAME} lab/korvan-sim.ini other/${LIBRARY_FILE_NAME})
foreach(input ${inputs})
  file(SHA256 "${SCRATCH}/${input}" before_${input})
endforeach()

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${emulator} ${PROGRAM} --test cbDACDirect1 --loops 2
          --per-call ${arguments}
  WORKING_DIRECTORY "${SCRATCH}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" err "${err}")
set(said "standard output:\n${out}\nstandard error:\n${err}")
if(NOT status EQUAL 2)
  message(FATAL_ERROR "exit status ${status}, expected 2\n${said}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "the run started\n${said}")
endif()
if(NOT err MATCHES "^ostrel-speedtest-cli: ${STDERR}\nTry 'ostrel-speedtest-cli --help' for more information\\.\n$")
  message(FATAL_ERROR "standard error does not match '${STDERR}'\n${said}")
endif()
foreach(input ${inputs})
  file(SHA256 "${SCRATCH}/${input}" after)
  if(NOT after STREQUAL before_${input})
    message(FATAL_ERROR "${input} was written\n${said}")
  endif()
endforeach()
file(GLOB left_behind "${SCRATCH}/lab/.ostrel-*")
if(left_behind)
  message(FATAL_ERROR "temporaries left behind: ${left_behind}")
endif()
