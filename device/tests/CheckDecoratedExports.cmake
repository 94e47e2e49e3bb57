# Checks that each operation of a DLL built without a definition file is
# exported under one of the names that the loader tries for it, and that
# the DLL exports nothing else: the loader's rule for decorated names
# against the compiler's decoration.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -P CheckDecoratedExports.cmake
# The names tried come from the DLL itself (device/tests/stdcall_library.cpp
# keeps them in it as text, computed by the loader's rule when it compiled),
# the exported names from objdump's export name table.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DllExports.cmake)
dll_exported_names("${OBJDUMP}" "${LIBRARY}" exported)

set(prefix "korvan loader tries: ")
file(STRINGS "${LIBRARY}" tried_lines REGEX "^${prefix}")
if(NOT tried_lines)
  message(FATAL_ERROR "${LIBRARY} holds no \"${prefix}\" lines: not the DLL of stdcall_library.cpp")
endif()

set(unmatched "${exported}")
set(failures)
set(found)
foreach(line IN LISTS tried_lines)
  string(REPLACE "${prefix}" "" tried "${line}")
  separate_arguments(tried UNIX_COMMAND "${tried}")
  list(GET tried 0 operation)
  set(export_name)
  foreach(name IN LISTS tried)
    if(name IN_LIST exported)
      set(export_name "${name}")
      break()
    endif()
  endforeach()
  if(export_name)
    list(REMOVE_ITEM unmatched "${export_name}")
    list(APPEND found "${export_name}")
  else()
    list(JOIN tried ", " tried_text)
    list(APPEND failures "${operation}: none of ${tried_text} is exported")
  endif()
endforeach()
foreach(name IN LISTS unmatched)
  list(APPEND failures "${name}: exported, but no operation's name")
endforeach()

get_filename_component(library_name "${LIBRARY}" NAME)
if(failures)
  list(JOIN failures "\n  " failure_text)
  list(JOIN exported ", " exported_text)
  message(FATAL_ERROR "${library_name} and the loader disagree on export names:\n"
                      "  ${failure_text}\n(exported: ${exported_text})")
endif()
list(LENGTH found count)
list(JOIN found ", " found_text)
message(STATUS "${library_name}: each of its ${count} operations is exported under a name the "
               "loader tries: ${found_text}")
