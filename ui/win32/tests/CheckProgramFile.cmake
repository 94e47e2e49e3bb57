# Checks that a program imports only from the DLLs that every Windows has
# and from the libraries given, so that one folder with the program and
# those libraries runs on any Windows; and, given WINDRES, that it carries
# its manifest, icon and version.
#   cmake -DOBJDUMP=<objdump> [-DWINDRES=<windres>] -DPROGRAM=<exe> [-DALSO=<dll>|<dll>...]
#         -P CheckProgramFile.cmake
set(system kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll)
string(REPLACE "|" ";" also "${ALSO}")
string(TOLOWER "${system};${also}" allowed)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${listing}")
set(imported)
foreach(name IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${name}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imported "${dll}")
endforeach()
if(NOT imported)
  message(FATAL_ERROR "${PROGRAM} imports no DLL at all: not a program of this build?")
endif()
set(unexpected ${imported})
list(REMOVE_ITEM unexpected ${allowed})
if(unexpected)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that Windows does not have: ${unexpected}")
endif()
message(STATUS "${PROGRAM} imports ${imported}")

if(WINDRES)
  execute_process(COMMAND "${WINDRES}" -i "${PROGRAM}" -O rc OUTPUT_VARIABLE resources
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${WINDRES} cannot read the resources of ${PROGRAM}")
  endif()
  foreach(resource "RT_MANIFEST" "RT_GROUP_ICON" "VERSIONINFO")
    if(NOT resources MATCHES "${resource}")
      message(FATAL_ERROR "${PROGRAM} has no ${resource} resource")
    endif()
  endforeach()
  message(STATUS "${PROGRAM} carries its manifest, icon and version")
endif()
