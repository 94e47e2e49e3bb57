# Runs the headless runner for the output files' end-to-end tests and checks
# what it wrote (each run through cmake/RunProgram.cmake).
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
#     calls             a run with --export-calls calls.csv; CHECK_CALLS checks
#                       the file against the run's lines and its ROWS rows
#     plot              runs with PLOT_OPTION (default --plot) into PLOTS
#                       (";"-list of file names); CHECK_PLOT checks each;
#                       with ONE_RUN, one run whose ARGS name every picture
#     files             one run as "run", in a folder prepared first: BEFORE
#                       (";"-list of NAME=CONTENTS files), LINKS (NAME=TARGET
#                       symbolic links), MODES (NAME=OCTAL); OUTPUT: where
#                       standard output goes instead of being read back
#                       (a file such as /dev/full, "closed", or "broken-pipe":
#                       a pipe whose reader is gone); AFTER: NAME=REGEX that each file's
#                       whole contents must match, or NAME! for no such file
#     interrupted       a run with ARGS in a folder holding BEFORE (";"-list of
#                       NAME=CONTENTS files), interrupted by INTERRUPT_RUN
#                       with SIGNALS once a new file .ostrel-* holds bytes
#                       (IGNORED: signals the run starts with ignored);
#                       EXPECT_EXIT is the status as a shell gives it; no
#                       .ostrel-* may be left, and each file of BEFORE must
#                       be byte for byte as it was
#     interleaved       two runs with ARGS, --interleave and --seed, each
#                       with --export-json, then one with ARGS alone: the
#                       first two must take their tests in the same order,
#                       the third in another, all three the same tests; the
#                       seed is said on standard error and in each export,
#                       as a number and as text. The first run takes SEED,
#                       the second the seed read back from the first's
#                       export: with PYTHON, by a reader that takes every
#                       number as a double (as jq and JavaScript do), which
#                       must not get SEED back from the number (SEED above
#                       2^53) and must from the text
#     compare_py        two exports with --repeat, the second comparing with the
#                       first; PYTHON runs COMPARE_PY on both and its p-values
#                       must be the runner's
#     identity          a run with ARGS and --export-json run.json on LIBRARY,
#                       the library the runner finds; or, with OTHER_NAME, on
#                       a copy of LIBRARY with bytes appended (a hash of its
#                       own) as WORK/other/OTHER_NAME, found through
#                       LD_LIBRARY_PATH; the context names that file alone,
#                       with the size, modification time and SHA-256 that
#                       CMake reads of it, and EXPECT_FILE_VERSION (or no
#                       file version); EXPECT_EXIT, STDOUT/STDERR as for run
#   ARGS, BASE_ARGS, NOW_ARGS, BASE_ENV, NOW_ENV: "|"-separated
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/RunProgram.cmake)
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(WORKING_DIRECTORY ${WORK})

# Runs the runner in WORK, without latency and in the C locale unless the
# environment says otherwise; sets <prefix>_out, <prefix>_err, <prefix>_status.
macro(run_runner prefix arguments environment)
  run_program(${prefix} "${arguments}" "KORVAN_SIM_LATENCY=none|LC_ALL=C|${environment}")
endmacro()

function(check_program)
  execute_process(COMMAND ${emulator} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}${err}")
  endif()
  message(STATUS "${out}")
endfunction()

if(SCENARIO STREQUAL "run")
  foreach(file ${FILES}) # files the run finds in its folder
    file(COPY ${file} DESTINATION ${WORK})
  endforeach()
  run_runner(run "${ARGS}" "${ENV}")
  expect_run(run ${EXPECT_EXIT})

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
  run_runner(run "${ARGS}" "${ENV}")
  expect_run(run ${EXPECT_EXIT})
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

elseif(SCENARIO STREQUAL "interrupted")
  foreach(entry ${BEFORE})
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
    file(WRITE ${WORK}/${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    file(SHA256 ${WORK}/${CMAKE_MATCH_1} before_${CMAKE_MATCH_1})
  endforeach()
  string(REPLACE "|" ";" arguments "${ARGS}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env KORVAN_SIM_LATENCY=none LC_ALL=C
            bash ${INTERRUPT_RUN} ${WORK} ${SIGNALS} "${IGNORED}" ${emulator} ${PROGRAM} ${arguments}
    WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE driver_status)
  string(REGEX MATCH "status ([0-9]+)\n$" ended "${out}")
  if(NOT driver_status EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL EXPECT_EXIT)
    message(FATAL_ERROR "interrupted by ${SIGNALS}, the run ended with status '${CMAKE_MATCH_1}' "
                        "(the driver's ${driver_status}), expected ${EXPECT_EXIT}\n"
                        "--- standard error ---\n${err}")
  endif()
  file(GLOB left LIST_DIRECTORIES true ${WORK}/.ostrel-*)
  if(left)
    message(FATAL_ERROR "interrupted by ${SIGNALS}, the run left ${left}")
  endif()
  foreach(entry ${BEFORE})
    string(REGEX MATCH "^([^=]+)=" ignored "${entry}")
    set(name ${CMAKE_MATCH_1})
    if(NOT EXISTS ${WORK}/${name})
      message(FATAL_ERROR "interrupted by ${SIGNALS}, the run removed ${name}")
    endif()
    file(SHA256 ${WORK}/${name} after)
    if(NOT after STREQUAL "${before_${name}}")
      file(READ ${WORK}/${name} contents LIMIT 200)
      message(FATAL_ERROR "interrupted by ${SIGNALS}, ${name} changed; it begins:\n${contents}")
    endif()
  endforeach()

elseif(SCENARIO STREQUAL "exports")
  run_runner(run "${ARGS}|--export-json|run.json|--export-csv|run.csv" "${ENV}")
  expect_run(run 0 STATUS_ONLY)
  file(WRITE ${WORK}/run.txt "${run_out}")
  check_program(${CHECK_EXPORT} ${WORK}/run.txt ${WORK}/run.json ${WORK}/run.csv)

elseif(SCENARIO STREQUAL "calls")
  run_runner(run "${ARGS}|--export-calls|calls.csv" "${ENV}")
  expect_run(run 0 STATUS_ONLY)
  file(WRITE ${WORK}/run.txt "${run_out}")
  check_program(${CHECK_CALLS} ${WORK}/run.txt ${WORK}/calls.csv ${ROWS})

elseif(SCENARIO STREQUAL "compare")
  run_runner(base "${BASE_ARGS}|--export-json|base.json" "${BASE_ENV}")
  expect_run(base 0 STATUS_ONLY)
  run_runner(now "${NOW_ARGS}|--compare|base.json" "${NOW_ENV}")
  expect_run(now ${EXPECT_EXIT})

elseif(SCENARIO STREQUAL "plot")
  if(NOT PLOT_OPTION)
    set(PLOT_OPTION --plot)
  endif()
  if(ONE_RUN)
    run_runner(run "${ARGS}" "${ENV}")
    expect_run(run 0 STATUS_ONLY)
    file(GLOB left_behind ${WORK}/.ostrel-*)
    if(left_behind)
      message(FATAL_ERROR "the run left temporaries behind: ${left_behind}")
    endif()
  endif()
  foreach(plot ${PLOTS})
    if(NOT ONE_RUN)
      run_runner(run "${ARGS}|${PLOT_OPTION}|${plot}" "${ENV}")
      expect_run(run 0 STATUS_ONLY)
    endif()
    check_program(${CHECK_PLOT} ${WORK}/${plot} ${NAMES})
  endforeach()

elseif(SCENARIO STREQUAL "interleaved")
  set(seed_given ${SEED})
  foreach(name first second)
    run_runner(${name} "${ARGS}|--interleave|--seed|${seed_given}|--export-json|${name}.json" "${ENV}")
    expect_run(${name} 0 STATUS_ONLY)
    set(said "ostrel-speedtest-cli: interleaved, seed ${SEED} \\(--seed ${SEED} gives the same orders\\)\n")
    if(NOT ${name}_err MATCHES "^${said}$")
      message(FATAL_ERROR "standard error does not say the seed once:\n${${name}_err}")
    endif()
    file(READ ${WORK}/${name}.json exported)
    foreach(field interleave_seed interleave_seed_text)
      string(JSON seed ERROR_VARIABLE no_seed GET "${exported}" context ${field})
      if(NOT seed STREQUAL SEED)
        message(FATAL_ERROR "${name}.json's context holds no ${field} ${SEED}: ${seed}${no_seed}")
      endif()
    endforeach()
    if(PYTHON AND name STREQUAL "first")
      execute_process(
        COMMAND ${PYTHON} -c [[
import json, sys
context = json.load(open(sys.argv[1]), parse_int=float)["context"]
print(int(context["interleave_seed"]), context["interleave_seed_text"])
]] ${WORK}/first.json
        OUTPUT_VARIABLE read_back ERROR_VARIABLE read_error RESULT_VARIABLE read_status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT read_status EQUAL 0)
        message(FATAL_ERROR "first.json's seed could not be read with doubles:\n${read_error}")
      endif()
      separate_arguments(read_back)
      list(GET read_back 0 seed_as_double)
      list(GET read_back 1 seed_given)
      if(seed_as_double STREQUAL SEED)
        message(FATAL_ERROR "seed ${SEED} reads back as a double whole: it shows nothing")
      endif()
      message(STATUS "read with doubles: the number ${seed_as_double}, the text ${seed_given}")
    endif()
    string(REGEX MATCHALL "Starting [^\n]*" ${name}_order "${${name}_out}")
  endforeach()
  run_runner(plain "${ARGS}" "${ENV}")
  expect_run(plain 0 STATUS_ONLY)
  string(REGEX MATCHALL "Starting [^\n]*" plain_order "${plain_out}")
  list(JOIN first_order "\n" first_text)
  if(NOT first_order STREQUAL second_order)
    list(JOIN second_order "\n" second_text)
    message(FATAL_ERROR "seed ${SEED} gave two orders:\n${first_text}\n--- and ---\n${second_text}")
  endif()
  if(first_order STREQUAL plain_order)
    message(FATAL_ERROR "the interleaved runs took catalogue order:\n${first_text}")
  endif()
  list(SORT first_order)
  list(SORT plain_order)
  if(NOT first_order STREQUAL plain_order)
    message(FATAL_ERROR "the interleaved runs did not run the tests the plain runs did")
  endif()
  message(STATUS "seed ${SEED}:\n${first_text}")

elseif(SCENARIO STREQUAL "compare_py")
  execute_process(COMMAND ${PYTHON} -c "import scipy, numpy" RESULT_VARIABLE no_scipy
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT EXISTS "${COMPARE_PY}" OR NOT PYTHON OR no_scipy)
    message(STATUS "compare.py or SciPy not installed (libbenchmark-tools, python3-scipy): "
                   "not run")
    return()
  endif()
  run_runner(first "${ARGS}|--export-json|first.json" "${ENV}")
  expect_run(first 0 STATUS_ONLY)
  run_runner(second "${ARGS}|--export-json|second.json|--compare|first.json" "${ENV}")
  expect_run(second 0 STATUS_ONLY)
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

elseif(SCENARIO STREQUAL "identity")
  set(environment "${ENV}")
  if(OTHER_NAME)
    file(MAKE_DIRECTORY ${WORK}/other)
    file(COPY_FILE ${LIBRARY} ${WORK}/other/${OTHER_NAME})
    file(APPEND ${WORK}/other/${OTHER_NAME} "not part of the library")
    set(LIBRARY ${WORK}/other/${OTHER_NAME})
    set(environment "LD_LIBRARY_PATH=${WORK}/other|${environment}")
  endif()
  run_runner(run "${ARGS}|--export-json|run.json" "${environment}")
  expect_run(run ${EXPECT_EXIT})
  file(READ ${WORK}/run.json exported)
  string(JSON named GET "${exported}" context device_library)
  string(JSON count LENGTH "${exported}" context device_libraries)
  string(JSON library GET "${exported}" context device_libraries 0)
  set(fields path size modified sha256)
  foreach(field ${fields})
    string(JSON ${field} GET "${library}" ${field})
  endforeach()
  file(SIZE ${LIBRARY} expected_size)
  file(TIMESTAMP ${LIBRARY} expected_modified "%Y-%m-%dT%H:%M:%SZ" UTC)
  file(SHA256 ${LIBRARY} expected_sha256)
  set(expected_path "${named}")
  if(OTHER_NAME)
    set(expected_path ${LIBRARY})
  endif()
  string(JSON side ERROR_VARIABLE no_side GET "${library}" side)
  string(JSON file_version ERROR_VARIABLE no_file_version GET "${library}" file_version)
  if(NOT no_file_version STREQUAL "NOTFOUND")
    set(file_version "(none)")
  endif()
  if(NOT DEFINED EXPECT_FILE_VERSION)
    set(EXPECT_FILE_VERSION "(none)")
  endif()
  if(NOT count EQUAL 1 OR NOT path STREQUAL expected_path OR NOT named STREQUAL expected_path
     OR NOT size EQUAL expected_size OR NOT modified STREQUAL expected_modified
     OR NOT sha256 STREQUAL expected_sha256 OR no_side STREQUAL "NOTFOUND"
     OR NOT file_version STREQUAL EXPECT_FILE_VERSION)
    message(FATAL_ERROR "The export does not name ${LIBRARY} as CMake reads it (path "
                        "${expected_path}, size ${expected_size}, modified ${expected_modified}, "
                        "SHA-256 ${expected_sha256}, file version ${EXPECT_FILE_VERSION}, "
                        "no side), but:\ndevice_library: ${named}\n${count} device_libraries, "
                        "the first: ${library}")
  endif()
  message(STATUS "${library}")

else()
  message(FATAL_ERROR "unknown SCENARIO ${SCENARIO}")
endif()
