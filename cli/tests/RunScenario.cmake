# An end-to-end test of the headless runner: prepares a scratch folder, runs
# the runner in it as SCENARIO says (every run through cmake/RunProgram.cmake)
# and checks the runs and the files they left.
#   PROGRAM, EMULATOR   the runner (EMULATOR before it, if set; "|"-separated)
#   LIBRARY, LIBRARY_FILE_NAME  the simulated library and the name of its file
#   SCRATCH             the test's own folder, emptied first; the runs run in it
#   ARGS, ENV           the run's arguments and VAR=VALUE settings ("|"-separated);
#                       every run is in the C locale and without latency unless
#                       ENV says otherwise; with COPIES, with no simulator
#                       setting from the environment: each copy's come from
#                       its file alone
#   EXPECT_EXIT, STDOUT, STDERR, NOT_STDOUT, OUTPUT, TERMINAL  as RunProgram.cmake
#                       says; an OUTPUT file named relatively is in SCRATCH
# The folder holds first (";"-lists, each optional):
#   COPIES              folders ("|"-separated), each with a copy of LIBRARY as
#                       LIBRARY_FILE_NAME and, where SETTINGS_<folder> is given
#                       ("|" between lines), a korvan-sim.ini of it
#   FILES               files copied in
#   BEFORE              NAME=CONTENTS files
#   LINKS, HARD_LINKS   NAME=TARGET links, symbolic (TARGET as the link holds it)
#                       or hard (TARGET in SCRATCH)
#   MODES               NAME=OCTAL permissions
# After every scenario: AFTER (";"-list) NAME=REGEX that the whole file must
# match, or NAME! for no such file; each file of BEFORE that AFTER does not
# name, and each copy and its settings file, is byte for byte as it was; no
# temporary .ostrel-* is left in SCRATCH or a folder in it.
# SCENARIO:
#   run (the default)   one run with ARGS under ENV; EXPECT_EXIT, and the
#                       STDOUT/STDERR regular expressions for the whole output
#   exports             a run with --export-json and --export-csv; CHECKER
#                       checks both files against the run's lines
#   calls               a run with --export-calls calls.csv; CHECKER checks the
#                       file against the run's lines and its ROWS rows
#   compare             a baseline run with BASE_ARGS under BASE_ENV, then a run
#                       with NOW_ARGS under NOW_ENV comparing with it; EXPECT_EXIT
#                       and STDOUT/STDERR for the second run
#   plot                runs with PLOT_OPTION (default --plot) into PLOTS
#                       (";"-list of file names); CHECKER checks each for NAMES;
#                       with ONE_RUN, one run whose ARGS name every picture
#   interrupted         a run with ARGS interrupted by INTERRUPT_RUN with
#                       SIGNALS once a new file .ostrel-* holds bytes (IGNORED:
#                       signals the run starts with ignored); EXPECT_EXIT is the
#                       status as a shell gives it
#   interleaved         two runs with ARGS, --interleave and --seed, each with
#                       --export-json, then one with ARGS alone: the first two
#                       must take their tests in the same order, the third in
#                       another, all three the same tests; the seed is said on
#                       standard error and in each export, as a number and as
#                       text. The first run takes SEED, the second the seed read
#                       back from the first's export: with PYTHON, by a reader
#                       that takes every number as a double (as jq and
#                       JavaScript do), which must not get SEED back from the
#                       number (SEED above 2^53) and must from the text
#   compare_py          two exports with --repeat, the second comparing with the
#                       first; PYTHON runs COMPARE_PY on both and its p-values
#                       must be the runner's (for every one of NAMES with
#                       REQUIRE_PVALUES)
#   identity            a run with ARGS and --export-json run.json on LIBRARY,
#                       the library the runner finds; or, with OTHER_NAME, on a
#                       copy of LIBRARY with bytes appended (a hash of its own)
#                       as SCRATCH/other/OTHER_NAME, found through
#                       LD_LIBRARY_PATH; the context names that file alone, with
#                       the size, modification time and SHA-256 that CMake reads
#                       of it, and EXPECT_FILE_VERSION (or no file version);
#                       EXPECT_EXIT, STDOUT/STDERR as for run
#   against             COPIES a|b with ARGS naming them as --library and
#                       --against: the runner compares cbDACDirect1 on both; its
#                       table, EXPECT_EXIT, the p-value (EXPECT_P below 0.05, or
#                       any), STDERR (a part of standard error) and its saying
#                       that A and B are not the installed library, up to three
#                       tries; the export's runs are A B B A A B B A, its context
#                       names each file with its hash and settings file; with
#                       PYTHON, COMPARE_PY's "filters" gives the same p-value
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)

string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" copies "${COPIES}")
set(WORKING_DIRECTORY "${SCRATCH}")
if(DEFINED OUTPUT AND NOT OUTPUT MATCHES "^(closed|broken-pipe)$" AND NOT IS_ABSOLUTE "${OUTPUT}")
  set(OUTPUT "${SCRATCH}/${OUTPUT}")
endif()
set(runner_environment "KORVAN_SIM_LATENCY=none|LC_ALL=C")
if(copies)
  set(runner_environment "--unset=KORVAN_SIM_LATENCY|--unset=KORVAN_SIM_STALL|LC_ALL=C")
endif()

# Runs the runner in SCRATCH; sets <prefix>_out, <prefix>_err, <prefix>_status.
macro(run_runner prefix arguments environment)
  run_program(${prefix} "${arguments}" "${runner_environment}|${environment}")
endmacro()

# Runs a checking program (under the emulator, as the runner); fails the test
# unless it ends with status 0.
function(check_program)
  execute_process(COMMAND ${emulator} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n${out}${err}")
  endif()
  message(STATUS "${out}")
endfunction()

# Reads back SCRATCH/<name>, which the run must have written.
function(read_back name variable)
  if(NOT EXISTS "${SCRATCH}/${name}")
    message(FATAL_ERROR "${name} was not written\n--- standard error ---\n${run_err}")
  endif()
  file(READ "${SCRATCH}/${name}" contents)
  set(${variable} "${contents}" PARENT_SCOPE)
endfunction()

# Splits NAME=VALUE into <prefix>_name and <prefix>_value.
macro(split_entry entry prefix)
  string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${entry}")
  set(${prefix}_name "${CMAKE_MATCH_1}")
  set(${prefix}_value "${CMAKE_MATCH_2}")
endmacro()

# SCRATCH/<name> must be as it is now when the test ends.
macro(keep name)
  file(SHA256 "${SCRATCH}/${name}" "kept_${name}")
  list(APPEND kept "${name}")
endmacro()

function(copy_library folder name)
  file(MAKE_DIRECTORY "${SCRATCH}/${folder}")
  file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${folder}/${name}")
endfunction()

# The folder as the scenario says.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(kept "")
foreach(folder ${copies})
  copy_library(${folder} "${LIBRARY_FILE_NAME}")
  keep(${folder}/${LIBRARY_FILE_NAME})
  if(DEFINED SETTINGS_${folder})
    string(REPLACE "|" "\n" settings "${SETTINGS_${folder}}")
    file(WRITE "${SCRATCH}/${folder}/korvan-sim.ini" "${settings}\n")
    keep(${folder}/korvan-sim.ini)
  endif()
endforeach()
foreach(file ${FILES})
  file(COPY ${file} DESTINATION "${SCRATCH}")
endforeach()
set(rewritten "")
foreach(entry ${AFTER})
  string(REGEX MATCH "^[^=]+" name "${entry}")
  string(REGEX REPLACE "!$" "" name "${name}")
  list(APPEND rewritten "${name}")
endforeach()
foreach(entry ${BEFORE})
  split_entry("${entry}" before)
  file(WRITE "${SCRATCH}/${before_name}" "${before_value}")
  if(NOT before_name IN_LIST rewritten)
    keep(${before_name})
  endif()
endforeach()
foreach(entry ${LINKS})
  split_entry("${entry}" link)
  file(CREATE_LINK "${link_value}" "${SCRATCH}/${link_name}" SYMBOLIC)
endforeach()
foreach(entry ${HARD_LINKS})
  split_entry("${entry}" link)
  file(CREATE_LINK "${SCRATCH}/${link_value}" "${SCRATCH}/${link_name}")
endforeach()
foreach(entry ${MODES})
  split_entry("${entry}" mode)
  execute_process(COMMAND chmod ${mode_value} "${SCRATCH}/${mode_name}")
endforeach()

if(NOT DEFINED SCENARIO OR SCENARIO STREQUAL "run")
  run_runner(run "${ARGS}" "${ENV}")
  expect_run(run ${EXPECT_EXIT})

elseif(SCENARIO STREQUAL "exports" OR SCENARIO STREQUAL "calls")
  if(SCENARIO STREQUAL "exports")
    set(outputs "--export-json|run.json|--export-csv|run.csv")
    set(checked "${SCRATCH}/run.json" "${SCRATCH}/run.csv")
  else()
    set(outputs "--export-calls|calls.csv")
    set(checked "${SCRATCH}/calls.csv" ${ROWS})
  endif()
  run_runner(run "${ARGS}|${outputs}" "${ENV}")
  expect_run(run 0 STATUS_ONLY)
  file(WRITE "${SCRATCH}/run.txt" "${run_out}")
  check_program(${CHECKER} "${SCRATCH}/run.txt" ${checked})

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
  endif()
  foreach(plot ${PLOTS})
    if(NOT ONE_RUN)
      run_runner(run "${ARGS}|${PLOT_OPTION}|${plot}" "${ENV}")
      expect_run(run 0 STATUS_ONLY)
    endif()
    check_program(${CHECKER} "${SCRATCH}/${plot}" ${NAMES})
  endforeach()

elseif(SCENARIO STREQUAL "interrupted")
  # The driver starts the runner itself, with the runner's environment.
  string(REPLACE "|" ";" environment "${runner_environment}|${ENV}")
  string(REPLACE "|" ";" arguments "${ARGS}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${environment}
            bash ${INTERRUPT_RUN} "${SCRATCH}" ${SIGNALS} "${IGNORED}" ${emulator} ${PROGRAM} ${arguments}
    WORKING_DIRECTORY "${SCRATCH}" OUTPUT_VARIABLE out ERROR_VARIABLE run_err
    RESULT_VARIABLE driver_status)
  string(REGEX MATCH "status ([0-9]+)\n$" ended "${out}")
  if(NOT driver_status EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL EXPECT_EXIT)
    message(FATAL_ERROR "interrupted by ${SIGNALS}, the run ended with status '${CMAKE_MATCH_1}' "
                        "(the driver's ${driver_status}), expected ${EXPECT_EXIT}\n"
                        "--- standard error ---\n${run_err}")
  endif()

elseif(SCENARIO STREQUAL "interleaved")
  set(seed_given ${SEED})
  foreach(name first second)
    run_runner(${name} "${ARGS}|--interleave|--seed|${seed_given}|--export-json|${name}.json" "${ENV}")
    expect_run(${name} 0 STATUS_ONLY)
    set(said "ostrel-speedtest-cli: interleaved, seed ${SEED} \\(--seed ${SEED} gives the same orders\\)\n")
    if(NOT ${name}_err MATCHES "^${said}$")
      message(FATAL_ERROR "standard error does not say the seed once:\n${${name}_err}")
    endif()
    read_back(${name}.json exported)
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
]] "${SCRATCH}/first.json"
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
    COMMAND ${PYTHON} ${COMPARE_PY} --no-color benchmarks "${SCRATCH}/first.json"
            "${SCRATCH}/second.json"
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
    copy_library(other "${OTHER_NAME}")
    file(APPEND "${SCRATCH}/other/${OTHER_NAME}" "not part of the library")
    keep(other/${OTHER_NAME})
    set(LIBRARY "${SCRATCH}/other/${OTHER_NAME}")
    set(environment "LD_LIBRARY_PATH=${SCRATCH}/other|${environment}")
  endif()
  run_runner(run "${ARGS}|--export-json|run.json" "${environment}")
  expect_run(run ${EXPECT_EXIT})
  read_back(run.json exported)
  string(JSON named GET "${exported}" context device_library)
  string(JSON count LENGTH "${exported}" context device_libraries)
  string(JSON library GET "${exported}" context device_libraries 0)
  foreach(field path size modified sha256)
    string(JSON ${field} GET "${library}" ${field})
  endforeach()
  file(SIZE "${LIBRARY}" expected_size)
  file(TIMESTAMP "${LIBRARY}" expected_modified "%Y-%m-%dT%H:%M:%SZ" UTC)
  file(SHA256 "${LIBRARY}" expected_sha256)
  set(expected_path "${named}")
  if(OTHER_NAME)
    set(expected_path "${LIBRARY}")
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

elseif(SCENARIO STREQUAL "against")
  set(figure "[0-9]+\\.?[0-9]*")
  set(library_path "[/\\\\]${LIBRARY_FILE_NAME}")
  # One run; sets `failure` to what went wrong, or empty, and p_value.
  function(run_against)
    run_runner(run "--test|cbDACDirect1|--loops|200|--repeat|8|--export-json|export.json|${ARGS}"
               "${ENV}")
    set(said "standard output:\n${run_out}\nstandard error:\n${run_err}")
    set(failure "" PARENT_SCOPE)
    if(NOT run_out MATCHES "\nB against A \\(median of each test's runs\\)\nA: [^\n]*a${library_path}\nB: [^\n]*b${library_path}\nTest +A ms +B ms +Change +p-value\ncbDACDirect1 +(${figure}) +(${figure}) +([-+]${figure})% +(${figure})\n")
      set(failure "no comparison of the two libraries\n${said}" PARENT_SCOPE)
      return()
    endif()
    set(p "${CMAKE_MATCH_4}")
    set(p_value "${p}" PARENT_SCOPE)
    if(EXPECT_P STREQUAL "below" AND NOT p LESS 0.05)
      set(failure "p-value ${p}, expected below 0.05\n${said}" PARENT_SCOPE)
    elseif(NOT run_status STREQUAL "${EXPECT_EXIT}")
      set(failure "exit status ${run_status}, expected ${EXPECT_EXIT}\n${said}" PARENT_SCOPE)
    elseif(DEFINED STDERR AND NOT run_err MATCHES "${STDERR}")
      set(failure "standard error does not match '${STDERR}'\n${said}" PARENT_SCOPE)
    elseif(NOT run_err MATCHES "running on the device library '[^'\n]*a${library_path}' \\(A\\), not the one installed with this program\n"
           OR NOT run_err MATCHES "running on the device library '[^'\n]*b${library_path}' \\(B\\), not the one installed with this program\n")
      set(failure "standard error does not say that A and B are not the installed library\n${said}"
          PARENT_SCOPE)
    endif()
  endfunction()

  # With 4 runs a side, p < 0.05 needs every run of B slower than every run
  # of A: one run of A slowed by another process on a busy machine hides the
  # 5%. Up to three tries; a library that is not told apart fails them all.
  set(failures "")
  foreach(attempt 1 2 3)
    run_against()
    if(failure STREQUAL "")
      break()
    endif()
    string(APPEND failures "try ${attempt}: ${failure}\n")
  endforeach()
  if(NOT failure STREQUAL "")
    message(FATAL_ERROR "${failures}")
  endif()

  read_back(export.json exported)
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

  # The context names both files, each with its hash and its settings file.
  set(sides A B)
  foreach(index 0 1)
    list(GET sides ${index} side)
    string(TOLOWER "${side}" folder)
    string(JSON named GET "${exported}" context device_libraries ${index} side)
    string(JSON path GET "${exported}" context device_libraries ${index} path)
    string(JSON hash GET "${exported}" context device_libraries ${index} sha256)
    string(JSON settings GET "${exported}" context device_libraries ${index}
           simulator_settings_file path)
    file(SHA256 "${SCRATCH}/${folder}/${LIBRARY_FILE_NAME}" expected_hash)
    if(NOT named STREQUAL side OR NOT path MATCHES "${folder}${library_path}$"
       OR NOT hash STREQUAL expected_hash OR NOT settings MATCHES "${folder}[/\\\\]korvan-sim.ini$")
      message(FATAL_ERROR "library ${index} in the context: side ${named}, ${path}, ${hash}, "
                          "settings ${settings}; expected ${side}, ${expected_hash}")
    endif()
  endforeach()

  if(PYTHON AND EXISTS "${COMPARE_PY}")
    execute_process(COMMAND ${PYTHON} -c "import scipy, numpy" RESULT_VARIABLE no_scipy
                    OUTPUT_QUIET ERROR_QUIET)
    if(no_scipy)
      message(STATUS "SciPy not installed (python3-scipy): compare.py not run")
    else()
      execute_process(
        COMMAND ${PYTHON} ${COMPARE_PY} --no-color filters "${SCRATCH}/export.json"
                cbDACDirect1/A cbDACDirect1/B
        OUTPUT_VARIABLE compared ERROR_VARIABLE errors RESULT_VARIABLE status)
      if(NOT status EQUAL 0 OR NOT compared MATCHES "\\[cbDACDirect1/A vs\\. cbDACDirect1/B\\]_pvalue +([0-9.]+)")
        message(FATAL_ERROR "compare.py filters gives no p-value (${status}):\n${compared}${errors}")
      endif()
      if(NOT CMAKE_MATCH_1 STREQUAL p_value)
        message(FATAL_ERROR "compare.py filters: p-value ${CMAKE_MATCH_1}, the runner ${p_value}")
      endif()
    endif()
  endif()

else()
  message(FATAL_ERROR "unknown SCENARIO ${SCENARIO}")
endif()

# What every scenario leaves: the files AFTER says, the files kept as they
# were, no temporaries.
foreach(entry ${AFTER})
  if(entry MATCHES "^(.+)!$")
    if(EXISTS "${SCRATCH}/${CMAKE_MATCH_1}")
      message(FATAL_ERROR "${CMAKE_MATCH_1} was written")
    endif()
    continue()
  endif()
  split_entry("${entry}" after)
  read_back("${after_name}" contents)
  if(NOT contents MATCHES "^${after_value}$")
    message(FATAL_ERROR "${after_name} does not match:\n  ${after_value}\n--- it is ---\n${contents}")
  endif()
endforeach()
foreach(name ${kept})
  if(NOT EXISTS "${SCRATCH}/${name}")
    message(FATAL_ERROR "${name} was removed\n--- standard error ---\n${run_err}")
  endif()
  file(SHA256 "${SCRATCH}/${name}" now)
  if(NOT now STREQUAL "${kept_${name}}")
    file(READ "${SCRATCH}/${name}" contents LIMIT 200)
    message(FATAL_ERROR "${name} was written; it begins:\n${contents}")
  endif()
endforeach()
file(GLOB left LIST_DIRECTORIES true "${SCRATCH}/.ostrel-*" "${SCRATCH}/*/.ostrel-*")
if(left)
  message(FATAL_ERROR "the run left temporaries behind: ${left}")
endif()
