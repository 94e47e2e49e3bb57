# Runs the runner with --against on two copies of the simulated library,
# each in a folder of its own with its own korvan-sim.ini, and checks the
# comparison it makes of them.
#
#   -DPROGRAM=runner -DLIBRARY=built library -DLIBRARY_FILE_NAME=its name
#   -DSCRATCH=folder -DLATENCY_A=1000us -DLATENCY_B=1050us
#   -DARGS=a|b (more options) -DEXPECT_EXIT=status
#   -DEXPECT_P=below|any (the p-value of cbDACDirect1 against 0.05)
#   -DSTDERR=regex (optional) -DEMULATOR=a|b (optional)
#   -DPYTHON=python3 -DCOMPARE_PY=compare.py (optional: its "filters" mode
#   must give the p-value of the runner's table)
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
set(figure "[0-9]+\\.?[0-9]*")

# One run of the runner; sets `failure` to what went wrong, or empty.
function(run_against)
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
  set(failure "" PARENT_SCOPE)
  if(NOT out MATCHES "\nB against A \\(median of each test's runs\\)\nA: [^\n]*a[/\\\\]${LIBRARY_FILE_NAME}\nB: [^\n]*b[/\\\\]${LIBRARY_FILE_NAME}\nTest +A ms +B ms +Change +p-value\ncbDACDirect1 +(${figure}) +(${figure}) +([-+]${figure})% +(${figure})\n")
    set(failure "no comparison of the two libraries\n${said}" PARENT_SCOPE)
    return()
  endif()
  set(p "${CMAKE_MATCH_4}")
  set(p_value "${p}" PARENT_SCOPE)
  if(EXPECT_P STREQUAL "below" AND NOT p LESS 0.05)
    set(failure "p-value ${p}, expected below 0.05\n${said}" PARENT_SCOPE)
  elseif(NOT status STREQUAL "${EXPECT_EXIT}")
    set(failure "exit status ${status}, expected ${EXPECT_EXIT}\n${said}" PARENT_SCOPE)
  elseif(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    set(failure "standard error does not match '${STDERR}'\n${said}" PARENT_SCOPE)
  elseif(NOT err MATCHES "running on the device library '[^'\n]*a[/\\\\]${LIBRARY_FILE_NAME}' \\(A\\), not the one installed with this program\n"
         OR NOT err MATCHES "running on the device library '[^'\n]*b[/\\\\]${LIBRARY_FILE_NAME}' \\(B\\), not the one installed with this program\n")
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
  if(NOT named STREQUAL side OR NOT path MATCHES "${folder}[/\\\\]${LIBRARY_FILE_NAME}$"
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
    return()
  endif()
  execute_process(
    COMMAND ${PYTHON} ${COMPARE_PY} --no-color filters ${SCRATCH}/export.json cbDACDirect1/A
            cbDACDirect1/B
    OUTPUT_VARIABLE compared ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT compared MATCHES "\\[cbDACDirect1/A vs\\. cbDACDirect1/B\\]_pvalue +([0-9.]+)")
    message(FATAL_ERROR "compare.py filters gives no p-value (${status}):\n${compared}${errors}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL p_value)
    message(FATAL_ERROR "compare.py filters: p-value ${CMAKE_MATCH_1}, the runner ${p_value}")
  endif()
endif()
