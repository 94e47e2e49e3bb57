# Runs the headless runner once and checks its exit status and output.
#   PROGRAM         the program (with EMULATOR before it, if set)
#   ARGS, ENV       its arguments and VAR=VALUE settings, each separated by "|"
#   EXPECT_EXIT     the exit status
#   STDOUT, STDERR  regular expressions that the whole output must match
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" environment "${ENV}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${emulator} ${PROGRAM} ${arguments}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
# Output from a Windows program may carry carriage returns.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

set(failures "")
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  string(APPEND failures "exit status ${status}, expected ${EXPECT_EXIT}\n")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "^${STDOUT}$")
  string(APPEND failures "standard output does not match:\n  ${STDOUT}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "^${STDERR}$")
  string(APPEND failures "standard error does not match:\n  ${STDERR}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
