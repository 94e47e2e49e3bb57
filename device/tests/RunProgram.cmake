# Runs a program once and checks its exit status and output.
#   PROGRAM         the program (with EMULATOR before it, if set)
#   ARGS, ENV       its arguments and VAR=VALUE settings, each separated by "|"
#   EXPECT_EXIT     the exit status
#   STDOUT, STDERR  regular expressions that the whole output must match
#   SCRATCH         a folder of the test's own, emptied first; the program
#                   runs with it as the current folder
#   LAYOUT          run a copy of the program from SCRATCH/bin instead, with
#                   LIBRARY (if given) copied to SCRATCH/LIBRARY_FOLDER as
#                   LIBRARY_FILE_NAME, as the installed program finds it
#   CURRENT_FOLDER_LIBRARY  a library copied into the current folder as
#                   LIBRARY_FILE_NAME, where no program may look for it
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/current")
set(program "${PROGRAM}")
if(LAYOUT)
  file(COPY "${PROGRAM}" DESTINATION "${SCRATCH}/bin")
  get_filename_component(program_name "${PROGRAM}" NAME)
  set(program "${SCRATCH}/bin/${program_name}")
  if(DEFINED LIBRARY)
    file(MAKE_DIRECTORY "${SCRATCH}/${LIBRARY_FOLDER}")
    file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${LIBRARY_FOLDER}/${LIBRARY_FILE_NAME}")
  endif()
endif()
if(DEFINED CURRENT_FOLDER_LIBRARY)
  file(COPY_FILE "${CURRENT_FOLDER_LIBRARY}" "${SCRATCH}/current/${LIBRARY_FILE_NAME}")
endif()

string(REPLACE "|" ";" arguments "${ARGS}")
string(REPLACE "|" ";" environment "${ENV}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${emulator} ${program} ${arguments}
  WORKING_DIRECTORY "${SCRATCH}/current"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
# Output from a Windows program may carry carriage returns.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")

set(failures "")
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  string(APPEND failures "exit status ${status}, expected ${EXPECT_EXIT}\n")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "^${STDOUT}$")
  string(APPEND failures "standard output does not match:\n  ${STDOUT}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "^${STDERR}$")
  string(APPEND failures "standard error does not match:\n  ${STDERR}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
