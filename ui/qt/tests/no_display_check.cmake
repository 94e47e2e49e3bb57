# Starts the window program where no display can be opened and checks that
# it says so plainly, names the headless runner and ends with its documented
# status instead of aborting. Run by ctest:
#   cmake -DPROGRAM=<ostrel-speedtest> -DCASE=<unreachable|unknown> -P no_display_check.cmake
if(CASE STREQUAL "unreachable")
  # An X display that nothing serves.
  unset(ENV{WAYLAND_DISPLAY})
  unset(ENV{QT_QPA_PLATFORM})
  set(ENV{DISPLAY} ":99")
elseif(CASE STREQUAL "unknown")
  set(ENV{QT_QPA_PLATFORM} "bogus")
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

execute_process(
  COMMAND ${PROGRAM}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 60)

set(expected_status 5)
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "exit status '${status}', expected ${expected_status}; stderr:\n${errors}")
endif()
foreach(expected "ostrel-speedtest: no display could be opened for the window ("
                 "To run the tests without a window, use the headless runner: ostrel-speedtest-cli --help")
  string(FIND "${errors}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "stderr lacks \"${expected}\":\n${errors}")
  endif()
endforeach()
if(NOT output STREQUAL "")
  message(FATAL_ERROR "unexpected standard output:\n${output}")
endif()
message(STATUS "stderr:\n${errors}")
