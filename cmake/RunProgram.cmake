# Runs a program and checks its exit status and output: the harness of the
# end-to-end tests. A script that prepares a run include()s it for
# run_program and expect_run (cli/tests/RunScenario.cmake, for the runner's),
# which read these variables:
#   PROGRAM         the program (with EMULATOR before it, if set; "|"-separated)
#   ARGS, ENV       its arguments and VAR=VALUE settings, each separated by "|";
#                   <ESC>, <BEL>, <CR> and <LF> in ARGS stand for those characters
#   WORKING_DIRECTORY  the folder it runs in, if not the test's
#   OUTPUT          where standard output goes instead of being read back:
#                   a file (such as /dev/full), "closed" for no standard output,
#                   or "broken-pipe" for a pipe whose reader has gone (with
#                   SIGPIPE at its default, so a program that did not ignore it
#                   would die of it)
#   TERMINAL        if set, the program runs on a pseudo-terminal (util-linux
#                   script, the path given): standard output and standard error
#                   both go to it and are read back, merged, as standard output
#   STDOUT, STDERR  regular expressions that the whole output must match
#   NOT_STDOUT      a regular expression that no part of standard output may match

# The runner's warnings about the machine (its load, its frequency scaling,
# an unoptimised build) say what the machine running the suite is like,
# not what a test looks at: they are taken out of standard error here.
# Their own tests fake the machine (cli/tests/machine_tests.cpp).
function(strip_machine_warnings variable)
  string(REGEX REPLACE "\nostrel-speedtest-cli: warning: [^\n]*" "" text "\n${${variable}}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# Runs PROGRAM with the "|"-separated arguments and environment, as the
# variables above say; sets <prefix>_out, <prefix>_err and <prefix>_status.
function(run_program prefix arguments environment)
  string(ASCII 27 escape)
  string(ASCII 7 bell)
  string(ASCII 13 carriage_return)
  string(REPLACE "|" ";" arguments "${arguments}")
  string(REPLACE "<ESC>" "${escape}" arguments "${arguments}")
  string(REPLACE "<BEL>" "${bell}" arguments "${arguments}")
  string(REPLACE "<CR>" "${carriage_return}" arguments "${arguments}")
  string(REPLACE "<LF>" "\n" arguments "${arguments}")
  string(REPLACE "|" ";" environment "${environment}")
  string(REPLACE "|" ";" emulator "${EMULATOR}")
  set(program ${emulator} ${PROGRAM})
  set(redirect OUTPUT_VARIABLE out)
  if(OUTPUT STREQUAL "closed")
    # Closed by the shell that becomes the program: cmake -E env would give
    # the program a standard output of its own.
    set(program sh -c "exec \"$@\" >&-" sh ${program})
  elseif(OUTPUT STREQUAL "broken-pipe")
    # The reader's end is closed before the program starts.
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
  set(folder "")
  if(DEFINED WORKING_DIRECTORY)
    set(folder WORKING_DIRECTORY "${WORKING_DIRECTORY}")
  endif()

  execute_process(COMMAND ${command} ${folder} ${redirect} ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  # Output from a Windows program, or from a terminal, may carry carriage returns.
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  strip_machine_warnings(err)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_status "${status}" PARENT_SCOPE)
endfunction()

# Fails the test, with both outputs, unless the run of <prefix> ended with
# the expected status and, unless STATUS_ONLY is given, its output matches
# STDOUT, NOT_STDOUT and STDERR where they are set.
function(expect_run prefix expected_status)
  cmake_parse_arguments(PARSE_ARGV 2 expect "STATUS_ONLY" "" "")
  set(out "${${prefix}_out}")
  set(err "${${prefix}_err}")
  set(failures "")
  if(NOT "${${prefix}_status}" STREQUAL "${expected_status}")
    string(APPEND failures "exit status ${${prefix}_status}, expected ${expected_status}\n")
  endif()
  if(NOT expect_STATUS_ONLY)
    if(DEFINED STDOUT AND NOT out MATCHES "^${STDOUT}$")
      string(APPEND failures "standard output does not match:\n  ${STDOUT}\n")
    endif()
    if(DEFINED NOT_STDOUT AND out MATCHES "${NOT_STDOUT}")
      string(APPEND failures "standard output matches what it must not:\n  ${NOT_STDOUT}\n")
    endif()
    if(DEFINED STDERR AND NOT err MATCHES "^${STDERR}$")
      string(APPEND failures "standard error does not match:\n  ${STDERR}\n")
    endif()
  endif()
  if(failures)
    message(FATAL_ERROR "${failures}--- standard output ---\n${out}--- standard error ---\n${err}")
  endif()
endfunction()
