# Runs a program that crashes under Wine (scripts/wine-run) and checks that
# it ends with a failing status, after the line it wrote before the crash,
# with the fault named on standard error. That it ends at all, and soon,
# the test's time-out checks; it runs several times, because a debugger
# that ended the program could give it status 0 one time in five.
#   cmake -DEMULATOR=a|b -DPROGRAM=crash_probe.exe -P CheckCrashEnds.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)

set(failures "")
foreach(attempt RANGE 1 5)
  run_program(run "" "LC_ALL=C")
  if(run_status EQUAL 0)
    string(APPEND failures "run ${attempt}: it ended with status 0\n")
  endif()
  if(NOT run_out STREQUAL "about to crash\n")
    string(APPEND failures "run ${attempt}: standard output is not the line written before the crash\n")
  endif()
  if(NOT run_err MATCHES "Unhandled page fault on write access to 0+ ")
    string(APPEND failures "run ${attempt}: standard error does not name the fault\n")
  endif()
  if(failures)
    break()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}status ${run_status}\n--- standard output ---\n${run_out}"
                      "--- standard error ---\n${run_err}")
endif()
