# Checks that a DLL exports exactly the given names, undecorated, and that
# every program given imports from it only names it exports (so Windows
# can load the program with this DLL or any DLL exporting the same names).
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED_FROM=<ELF version script>
#         [-DPROGRAMS=<exe>|<exe>...] -P CheckDllInterface.cmake
# The expected names are those in the global part of the ELF version script,
# so the DLL and the ELF library export the same operations.

function(objdump_lines file result_var)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${file}: ${errors}")
  endif()
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(${result_var} "${lines}" PARENT_SCOPE)
endfunction()

file(READ "${EXPECTED_FROM}" script)
string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" global "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${global}")
list(SORT expected)

# "[   0] Name" lines of the export name table.
objdump_lines("${LIBRARY}" lines)
set(exported)
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^\t\\[ *[0-9]+\\] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  elseif(in_table)
    set(in_table FALSE)
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports the wrong names.\n"
                      "  exported: ${exported}\n  expected: ${expected}")
endif()

get_filename_component(library_name "${LIBRARY}" NAME)
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  # The "DLL Name: <library>" block of the import tables, one
  # "<address> <hint> <name>" line per imported name.
  objdump_lines("${program}" lines)
  set(imported)
  set(in_block FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      string(TOLOWER "${library_name}" wanted)
      set(in_block FALSE)
      if(dll STREQUAL wanted)
        set(in_block TRUE)
      endif()
    elseif(in_block AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  (.+)$")
      list(APPEND imported "${CMAKE_MATCH_1}")
    elseif(in_block AND line STREQUAL "")
      set(in_block FALSE)
    endif()
  endforeach()
  if(NOT imported)
    message(FATAL_ERROR "${program} imports nothing from ${library_name}")
  endif()
  set(unknown ${imported})
  list(REMOVE_ITEM unknown ${exported})
  if(unknown)
    message(FATAL_ERROR "${program} imports names that ${library_name} does not export: "
                        "${unknown}")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${library_name} exports the ${count} operations; its programs import only those")
