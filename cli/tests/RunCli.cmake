# Runs the headless runner once and checks its exit status and output.
#   PROGRAM         the program (with EMULATOR before it, if set)
#   ARGS, ENV       its arguments and VAR=VALUE settings, each separated by "|";
#                   <ESC>, <BEL>, <CR> and <LF> in ARGS stand for those characters
#   EXPECT_EXIT     the exit status
#   STDOUT, STDERR  regular expressions that the whole output must match
#   NOT_STDOUT      a regular expression that no part of standard output may match
#   OUTPUT          where standard output goes instead of being read back:
#                   a file (such as /dev/full), "closed" for no standard output,
#                   or "broken-pipe" for a pipe whose reader has gone (with
#                   SIGPIPE at its default, so a program that did not ignore it
#                   would die of it)
#   TERMINAL        if set, the program runs on a pseudo-terminal (util-linux
#                   script, the path given): standard output and standard error
#                   both go to it and are read back, merged, as STDOUT
string(ASCII 27 escape)
string(ASCII 7 bell)
string(ASCII 13 carriage_return)
string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "<ESC>" "${escape}" arguments "${arguments}")
string(REPLACE "<BEL>" "${bell}" arguments "${arguments}")
string(REPLACE "<CR>" "${carriage_return}" arguments "${arguments}")
string(REPLACE "<LF>" "\n" arguments "${arguments}")
string(REPLACE "|" ";" environment "${ENV}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(program ${emulator} ${PROGRAM})
set(redirect OUTPUT_VARIABLE out)
if(OUTPUT STREQUAL "closed")
  # Closed by the shell that becomes the program: cmake -E env would give
  # the program a standard output of its own.
  set(program sh -c "exec \"$@\" >&-" sh ${program})
elseif(OUTPUT STREQUAL "broken-pipe")
  # (No semicolons: the command is a CMake list.)
  set(program perl -e "pipe(R, W) && close(R) && open(STDOUT, '>&W') && (\$SIG{PIPE} = 'DEFAULT') && exec(@ARGV)" ${program})
elseif(DEFINED OUTPUT)
  set(redirect OUTPUT_FILE ${OUTPUT})
endif()
set(command ${CMAKE_COMMAND} -E env ${environment} ${program} ${arguments})
if(DEFINED TERMINAL)
  set(quoted "")
  foreach(word IN LISTS command)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND quoted " '${word}'")
  endforeach()
  set(command ${TERMINAL} -qefc "${quoted}" /dev/null)
endif()

execute_process(COMMAND ${command} ${redirect} ERROR_VARIABLE err RESULT_VARIABLE status)
# Output from a Windows program, or from a terminal, may carry carriage returns.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

set(failures "")
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  string(APPEND failures "exit status ${status}, expected ${EXPECT_EXIT}\n")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "^${STDOUT}$")
  string(APPEND failures "standard output does not match:\n  ${STDOUT}\n")
endif()
if(DEFINED NOT_STDOUT AND out MATCHES "${NOT_STDOUT}")
  string(APPEND failures "standard output matches what it must not:\n  ${NOT_STDOUT}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "^${STDERR}$")
  string(APPEND failures "standard error does not match:\n  ${STDERR}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
