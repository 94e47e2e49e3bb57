# Checks that a DLL exports exactly the given names, undecorated, so that
# a program finds each operation by its plain name (GetProcAddress), the
# same on 32-bit and 64-bit Windows and the same as the ELF library.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED_FROM=<ELF version script>
#         -P CheckDllInterface.cmake
# The expected names are those in the global part of the ELF version script.
# (The programs do not import the DLL: they load it at start; the device
# tests check that.)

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
list(LENGTH exported count)
message(STATUS "${library_name} exports the ${count} operations under their plain names")
