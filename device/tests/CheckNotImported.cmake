# Checks that no given program imports the device library: the programs
# load it at start (device/library.h), so they start without it and can say
# what is wrong. Read from the files: objdump -p lists an ELF file's NEEDED
# libraries and a Windows program's imported DLLs.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY_FILE=<file name> -DPROGRAMS=<file>|<file>...
#         -P CheckNotImported.cmake
string(REPLACE "|" ";" programs "${PROGRAMS}")
string(TOLOWER "${LIBRARY_FILE}" library)
set(importers "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${program}: ${errors}")
  endif()
  string(TOLOWER "${listing}" listing)
  string(REGEX MATCHALL "(needed +|dll name: )[^\n]+" imports "${listing}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^(needed +|dll name: )" "" imported "${import}")
    if(imported STREQUAL library)
      list(APPEND importers "${program}")
    endif()
  endforeach()
endforeach()
if(importers)
  message(FATAL_ERROR "These programs import ${LIBRARY_FILE} instead of loading it: ${importers}")
endif()
message(STATUS "No program imports ${LIBRARY_FILE}")
