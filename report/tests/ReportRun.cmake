# Runs the headless runner for the report's end-to-end tests and checks
# what it wrote.
#   PROGRAM, EMULATOR   the runner (EMULATOR before it, if set; "|"-separated)
#   WORK                a fresh folder for the files of the run
#   SCENARIO            what to run and check:
#     run               one run with ARGS under ENV; EXPECT_EXIT, and the
#                       STDOUT/STDERR regular expressions for the whole output
#     exports           a run with --export-json and --export-csv; CHECK_EXPORT
#                       checks both files against the run's lines
#     compare           a baseline run with BASE_ARGS under BASE_ENV, then a run
#                       with NOW_ARGS under NOW_ENV comparing with it; EXPECT_EXIT
#                       and STDOUT/STDERR regular expressions for the second run
#     plot              runs with --plot into PLOTS (";"-list of file names);
#                       CHECK_PLOT checks each
#     files             one run as "run", in a folder prepared first: BEFORE
#                       (";"-list of NAME=CONTENTS files), LINKS (NAME=TARGET
#                       symbolic links), MODES (NAME=OCTAL); OUTPUT: where
#                       standard output goes instead of being read back
#                       ("full", "closed", or "broken-pipe": a pipe whose
#                       reader is gone); AFTER: NAME=REGEX that each file's
#                       whole contents must match, or NAME! for no such file
#     compare_py        two exports with --repeat, the second comparing with the
#                       first; PYTHON runs COMPARE_PY on both and its p-values
#                       must be the runner's
#   ARGS, BASE_ARGS, NOW_ARGS, BASE_ENV, NOW_ENV: "|"-separated
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Runs the program; sets <prefix>_out, <prefix>_err, <prefix>_status.
# OUTPUT, if set, says where standard output goes instead.
function(run_program prefix arguments environment)
  string(REPLACE "|" ";" arguments "${arguments}")
  string(REPLACE "|" ";" environment "KORVAN_SIM_LATENCY=none|LC_ALL=C|${environment}")
  set(program ${emulator} ${PROGRAM})
  set(redirect OUTPUT_VARIABLE out)
  if(OUTPUT STREQUAL "full")
    set(redirect OUTPUT_FILE /dev/full)
  elseif(OUTPUT STREQUAL "closed")
    set(program sh -c "exec \"$@\" >&-" sh ${program})
  elseif(OUTPUT STREQUAL "broken-pipe")
    # The reader's end is closed before the program starts, and SIGPIPE is
    # left at its default: a program that did not ignore it would die.
    # (No semicolons: the command is a CMake list.)
    set(program perl -e "pipe(R, W) && close(R) && open(STDOUT, '>&W') && (\$SIG{PIPE} = 'DEFAULT') && exec(@ARGV)" ${program})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment} ${program} ${arguments}
    WORKING_DIRECTORY ${WORK}
    ${redirect} ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
  set(${prefix}_status "${status}" PARENT_SCOPE)
endfunction()

function(expect_status prefix expected)
  if(NOT "${${prefix}_status}" STREQUAL "${expected}")
    message(FATAL_ERROR "exit status ${${prefix}_status}, expected ${expected}\n"
                        "--- standard output ---\n${${prefix}_out}\n"
                        "--- standard error ---\n${${prefix}_err}")
  endif()
endfunction()

function(check_program)
  execute_process(COMMAND ${emulator} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}${err}")
  endif()
  message(STATUS "${out}")
endfunction()

function(expect_output prefix)
  if(DEFINED STDOUT AND NOT ${prefix}_out MATCHES "^${STDOUT}$")
    message(FATAL_ERROR "standard output does not match:\n  ${STDOUT}\n"
                        "--- it is ---\n${${prefix}_out}")
  endif()
  if(DEFINED STDERR AND NOT ${prefix}_err MATCHES "^${STDERR}$")
    message(FATAL_ERROR "standard error does not match:\n  ${STDERR}\n"
                        "--- it is ---\n${${prefix}_err}")
  endif()
endfunction()

if(SCENARIO STREQUAL "run")
  foreach(file ${FILES}) # files the run finds in its folder
    file(COPY ${file} DESTINATION ${WORK})
  endforeach()
  run_program(run "${ARGS}" "${ENV}")
  expect_status(run ${EXPECT_EXIT})
  expect_output(run)

elseif(SCENARIO STREQUAL "files")
  foreach(entry ${BEFORE})
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
    file(WRITE ${WORK}/${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  foreach(entry ${LINKS})
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
    file(CREATE_LINK ${CMAKE_MATCH_2} ${WORK}/${CMAKE_MATCH_1} SYMBOLIC)
  endforeach()
  foreach(entry ${MODES})
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
    execute_process(COMMAND chmod ${CMAKE_MATCH_2} ${WORK}/${CMAKE_MATCH_1})
  endforeach()
  run_program(run "${ARGS}" "${ENV}")
  expect_status(run ${EXPECT_EXIT})
  expect_output(run)
  foreach(entry ${AFTER})
    if(entry MATCHES "^(.+)!$")
      if(EXISTS ${WORK}/${CMAKE_MATCH_1})
        message(FATAL_ERROR "${CMAKE_MATCH_1} was written")
      endif()
      continue()
    endif()
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
    set(expected "${CMAKE_MATCH_2}")
    set(name "${CMAKE_MATCH_1}")
    if(NOT EXISTS ${WORK}/${name})
      message(FATAL_ERROR "${name} was not written\n--- standard error ---\n${run_err}")
    endif()
    file(READ ${WORK}/${name} contents)
    if(NOT contents MATCHES "^${expected}$")
      message(FATAL_ERROR "${name} does not match:\n  ${expected}\n--- it is ---\n${contents}")
    endif()
  endforeach()

elseif(SCENARIO STREQUAL "exports")
  run_program(run "${ARGS}|--export-json|run.json|--export-csv|run.csv" "${ENV}")
  expect_status(run 0)
  file(WRITE ${WORK}/run.txt "${run_out}")
  check_program(${CHECK_EXPORT} ${WORK}/run.txt ${WORK}/run.json ${WORK}/run.csv)

elseif(SCENARIO STREQUAL "compare")
  run_program(base "${BASE_ARGS}|--export-json|base.json" "${BASE_ENV}")
  expect_status(base 0)
  run_program(now "${NOW_ARGS}|--compare|base.json" "${NOW_ENV}")
  expect_status(now ${EXPECT_EXIT})
  expect_output(now)

elseif(SCENARIO STREQUAL "plot")
  foreach(plot ${PLOTS})
    run_program(run "${ARGS}|--plot|${plot}" "${ENV}")
    expect_status(run 0)
    check_program(${CHECK_PLOT} ${WORK}/${plot} ${NAMES})
  endforeach()

elseif(SCENARIO STREQUAL "compare_py")
  execute_process(COMMAND ${PYTHON} -c "import scipy, numpy" RESULT_VARIABLE no_scipy
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS "${COMPARE_PY}" OR NOT PYTHON OR no_scipy)
    message(STATUS "compare.py or SciPy not installed (libbenchmark-tools, python3-scipy): "
                   "not run")
    return()
  endif()
  run_program(first "${ARGS}|--export-json|first.json" "${ENV}")
  expect_status(first 0)
  run_program(second "${ARGS}|--export-json|second.json|--compare|first.json" "${ENV}")
  expect_status(second 0)
  execute_process(
    COMMAND ${PYTHON} ${COMPARE_PY} --no-color benchmarks ${WORK}/first.json ${WORK}/second.json
    OUTPUT_VARIABLE compared ERROR_VARIABLE errors RESULT_VARIABLE status)
  message(STATUS "compare.py:\n${compared}${errors}")
  if(NOT status EQUAL 0 OR errors MATCHES "Traceback")
    message(FATAL_ERROR "compare.py failed (${status})")
  endif()
  foreach(name ${NAMES})
    if(NOT compared MATCHES "\n${name} ")
      message(FATAL_ERROR "compare.py shows no ${name}")
    endif()
    # compare.py: "NAME_pvalue  TIME  CPU  U Test..."; the runner's table:
    # "NAME  BASELINE  NOW  CHANGE  P".
    if(compared MATCHES "\n${name}_pvalue +([0-9.]+)")
      set(theirs ${CMAKE_MATCH_1})
      if(NOT second_out MATCHES "\n${name} +[^ \n]+ +[^ \n]+ +[^ \n]+ +([0-9.]+)\n")
        message(FATAL_ERROR "the runner's comparison gives no p-value for ${name}:\n${second_out}")
      endif()
      if(NOT theirs STREQUAL CMAKE_MATCH_1)
        message(FATAL_ERROR "${name}: p-value ${CMAKE_MATCH_1}, compare.py ${theirs}")
      endif()
      message(STATUS "${name}: p-value ${theirs}, as compare.py")
    elseif(REQUIRE_PVALUES)
      message(FATAL_ERROR "compare.py gives no p-value for ${name}")
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown SCENARIO ${SCENARIO}")
endif()
