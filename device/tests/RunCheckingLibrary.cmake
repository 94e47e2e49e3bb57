# Runs every test of the catalogue through the checking device library
# (checking_library.cpp), loaded by the runner as a user's library is
# (--library), and checks what the library says it received.
#   -DPROGRAM=runner -DLIBRARY=the checking library -DEMULATOR=a|b (optional)
#   -DEXPECT=arguments  every call arrives with its arguments: the run
#                       completes, each test with no error, the library
#                       names no wrong call and received calls of each
#                       operation that the runner makes
#   -DEXPECT=fault      the library's calling convention is not the
#                       caller's: the library loads, and then the run fails
#                       (a crash, a failing status, a wrong call named)
#   -DOBJDUMP=objdump   (optional) the library must export no operation
#                       under its plain name: the loader finds each under a
#                       decorated one
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DllExports.cmake)

# The operations that a run of every test calls (DACSetBoardRange is the
# window's alone).
set(operations GetDevices KORVAN_CloseDevice ResolveDeviceIndex DACDirect DIO_ReadAll
               DIO_WriteAll ADC_GetScanV ADC_CSA_InitFastScanV ADC_CSA_GetFastScanV
               ADC_CSA_ResetFastScanV CTR_StartOutputFreq GenericVendorRead GenericVendorWrite)

set(failures "")
if(DEFINED OBJDUMP)
  dll_exported_names("${OBJDUMP}" "${LIBRARY}" exported)
  foreach(operation IN LISTS operations ITEMS DACSetBoardRange)
    if(operation IN_LIST exported)
      string(APPEND failures "${operation} is exported under its plain name\n")
    endif()
  endforeach()
  if(NOT exported)
    string(APPEND failures "the library exports nothing\n")
  endif()
endif()

run_program(listing "--list" "LC_ALL=C")
expect_run(listing 0 STATUS_ONLY)
string(REGEX MATCHALL "(^|\n)cb[A-Za-z0-9_]+ " tests "${listing_out}")
list(LENGTH tests test_count)

run_program(run "--library|${LIBRARY}|--all|--loops|5" "LC_ALL=C")
string(REGEX MATCHALL "\nerrors: 0\n" clean_tests "${run_out}")
list(LENGTH clean_tests clean_count)
string(REGEX MATCHALL "checking library: [A-Za-z_]+ received [^\n]*" wrong_calls "${run_err}")
list(JOIN wrong_calls "\n  " wrong_calls_text)
get_filename_component(folder "${LIBRARY}" DIRECTORY)
get_filename_component(folder_name "${folder}" NAME)
set(loaded "running on the device library '[^'\n]*${folder_name}[/\\\\][^'\n]*', not the one installed")

if(EXPECT STREQUAL "arguments")
  if(NOT run_status EQUAL 0)
    string(APPEND failures "exit status ${run_status}, expected 0\n")
  endif()
  if(NOT run_out MATCHES "Testing complete\n$")
    string(APPEND failures "the run did not complete\n")
  endif()
  if(test_count EQUAL 0 OR NOT clean_count EQUAL test_count)
    string(APPEND failures "${clean_count} of the catalogue's ${test_count} tests ran with no error\n")
  endif()
  if(wrong_calls)
    string(APPEND failures "calls arrived with wrong arguments:\n  ${wrong_calls_text}\n")
  endif()
  if(NOT run_err MATCHES "${loaded}")
    string(APPEND failures "the runner does not say it runs on the checking library\n")
  endif()
  if(NOT run_err MATCHES "\nchecking library: calls received: ([^\n]*); with wrong arguments: 0\n")
    string(APPEND failures "the library did not tell the calls it received, or some were wrong\n")
  else()
    set(received " ${CMAKE_MATCH_1} ")
    foreach(operation IN LISTS operations)
      if(NOT received MATCHES " ${operation} [1-9][0-9]* ")
        string(APPEND failures "${operation} received no call\n")
      endif()
    endforeach()
  endif()
elseif(EXPECT STREQUAL "fault")
  if(NOT run_err MATCHES "${loaded}")
    string(APPEND failures "the library was not loaded, so its calls were not tried\n")
  elseif(run_status EQUAL 0 AND clean_count EQUAL test_count AND NOT wrong_calls)
    string(APPEND failures "the run through a library of the wrong calling convention "
                           "completed as if nothing were wrong\n")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be arguments or fault, not '${EXPECT}'")
endif()

if(failures)
  message(FATAL_ERROR "${failures}--- standard output ---\n${run_out}"
                      "--- standard error ---\n${run_err}")
endif()
if(EXPECT STREQUAL "fault")
  message(STATUS "the run failed as it must: status ${run_status}, ${clean_count} of "
                 "${test_count} tests with no error, wrong calls named:\n  ${wrong_calls_text}")
endif()
