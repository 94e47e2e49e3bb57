# Checks that a Windows file carries a version resource whose file version
# is VERSION ("a,b,c,d"), read from the file with windres, so that it holds
# for builds that cannot run here (32-bit).
#   cmake -DWINDRES=<windres> -DFILE=<dll or exe> -DVERSION=<a,b,c,d> -P CheckVersionResource.cmake
execute_process(COMMAND "${WINDRES}" -i "${FILE}" -O rc OUTPUT_VARIABLE resources
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${FILE}: ${errors}")
endif()
string(REGEX MATCH "VERSIONINFO[^\n]*\n[ \t]*FILEVERSION[ \t]+([0-9, ]+)" found "${resources}")
string(REPLACE " " "" file_version "${CMAKE_MATCH_1}")
if(NOT found)
  message(FATAL_ERROR "${FILE} has no version resource:\n${resources}")
endif()
if(NOT file_version STREQUAL VERSION)
  message(FATAL_ERROR "${FILE} has file version ${file_version}, not ${VERSION}")
endif()
message(STATUS "${FILE} carries file version ${file_version}")
