# Checks that a DLL exports exactly the given names, undecorated, so that
# a program finds each operation by its plain name (GetProcAddress), the
# same on 32-bit and 64-bit Windows and the same as the ELF library.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED_FROM=<ELF version script>
#         -P CheckDllInterface.cmake
# The expected names are those in the global part of the ELF version script.
# (The programs do not import the DLL: they load it at start; the device
# tests check that.)

include(${CMAKE_CURRENT_LIST_DIR}/DllExports.cmake)

file(READ "${EXPECTED_FROM}" script)
string(REGEX REPLACE ".*global:(.*)local:.*" "\\1" global "${script}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${global}")
list(SORT expected)

dll_exported_names("${OBJDUMP}" "${LIBRARY}" exported)
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports the wrong names.\n"
                      "  exported: ${exported}\n  expected: ${expected}")
endif()

get_filename_component(library_name "${LIBRARY}" NAME)
list(LENGTH exported count)
message(STATUS "${library_name} exports the ${count} operations under their plain names")
