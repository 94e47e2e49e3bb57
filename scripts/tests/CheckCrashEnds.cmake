# Runs a program that crashes under Wine (scripts/wine-run) and checks that
# it ends with a failing status, after the line it wrote before the crash,
# with a report of the crash and its backtrace (Wine's debugger writes it
# to the program's console: its standard output here). That it ends at all,
# and soon, the test's time-out checks.
#   cmake -DEMULATOR=a|b -DPROGRAM=crash_probe.exe -P CheckCrashEnds.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)

run_program(run "" "LC_ALL=C")
set(failures "")
if(run_status EQUAL 0)
  string(APPEND failures "it ended with status 0\n")
endif()
if(NOT run_out MATCHES "^about to crash\n")
  string(APPEND failures "standard output does not start with the line written before the crash\n")
endif()
set(both "${run_out}${run_err}")
if(NOT both MATCHES "Unhandled exception: page fault on write access to 0x0+ "
   OR NOT both MATCHES "\nBacktrace:\n")
  string(APPEND failures "no report of the crash with a backtrace\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}status ${run_status}\n--- standard output ---\n${run_out}"
                      "--- standard error ---\n${run_err}")
endif()
