# Runs the runner with --against on two copies of the simulated library,
# each in a folder of its own with its own korvan-sim.ini, and checks the
# comparison it makes of them.
#
#   -DPROGRAM=runner -DLIBRARY=built library -DLIBRARY_FILE_NAME=its name
#   -DSCRATCH=folder -DLATENCY_A=1000us -DLATENCY_B=1050us
#   -DARGS=a|b (more options) -DEXPECT_EXIT=status
#   -DEXPECT_P=below|not-below (the p-value of cbDACDirect1 against 0.05)
#   -DSTDERR=regex (optional) -DEMULATOR=a|b (optional)
# The export's entries must be cbDACDirect1/A and cbDACDirect1/B, four each.
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE "${SCRATCH}")
foreach(side a b)
  file(MAKE_DIRECTORY "${SCRATCH}/${side}")
  file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${side}/${LIBRARY_FILE_NAME}")
endforeach()
file(WRITE "${SCRATCH}/a/korvan-sim.ini" "KORVAN_SIM_LATENCY=${LATENCY_A}\n")
file(WRITE "${SCRATCH}/b/korvan-sim.ini" "KORVAN_SIM_LATENCY=${LATENCY_B}\n")

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" arguments "${ARGS}")
# The library paths relative to the current folder, as a user types them.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=KORVAN_SIM_LATENCY LC_ALL=C
          ${emulator} ${PROGRAM} --library a/${LIBRARY_FILE_NAME} --against b/${LIBRARY_FILE_NAME}
          --test cbDACDirect1 --loops 200 --repeat 8 --export-json export.json ${arguments}
  WORKING_DIRECTORY "${SCRATCH}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
set(said "standard output:\n${out}\nstandard error:\n${err}")

if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_EXIT}\n${said}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match '${STDERR}'\n${said}")
endif()

set(figure "[0-9]+\\.?[0-9]*")
if(NOT out MATCHES "\nB against A \\(median of each test's runs\\)\nA: [^\n]*a[/\\\\]${LIBRARY_FILE_NAME}\nB: [^\n]*b[/\\\\]${LIBRARY_FILE_NAME}\nTest +A ms +B ms +Change +p-value\ncbDACDirect1 +(${figure}) +(${figure}) +([-+]${figure})% +(${figure})\n")
  message(FATAL_ERROR "no comparison of the two libraries\n${said}")
endif()
set(p "${CMAKE_MATCH_4}")
if(EXPECT_P STREQUAL "below" AND NOT p LESS 0.05)
  message(FATAL_ERROR "p-value ${p}, expected below 0.05\n${said}")
elseif(EXPECT_P STREQUAL "not-below" AND p LESS 0.05)
  message(FATAL_ERROR "p-value ${p}, expected 0.05 or more\n${said}")
endif()

file(READ "${SCRATCH}/export.json" exported)
string(JSON entries LENGTH "${exported}" benchmarks)
set(names "")
math(EXPR last "${entries} - 1")
foreach(i RANGE ${last})
  string(JSON type GET "${exported}" benchmarks ${i} run_type)
  if(type STREQUAL "iteration")
    string(JSON name GET "${exported}" benchmarks ${i} name)
    list(APPEND names "${name}")
  endif()
endforeach()
set(expected "cbDACDirect1/A;cbDACDirect1/B;cbDACDirect1/B;cbDACDirect1/A;cbDACDirect1/A;cbDACDirect1/B;cbDACDirect1/B;cbDACDirect1/A")
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "the export's runs are ${names}, expected ${expected}")
endif()
