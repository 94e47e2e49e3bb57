# Runs a program once from a scratch folder and checks its exit status and
# output (cmake/RunProgram.cmake says how; its keywords apply).
#   SCRATCH         a folder of the test's own, emptied first; the program
#                   runs with SCRATCH/current as the current folder
#   LAYOUT          run a copy of the program from SCRATCH/bin instead, with
#                   LIBRARY (if given) copied to SCRATCH/LIBRARY_FOLDER as
#                   LIBRARY_FILE_NAME, as the installed program finds it
#   CURRENT_FOLDER_LIBRARY  a library copied into the current folder as
#                   LIBRARY_FILE_NAME, where no program may look for it
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunProgram.cmake)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/current")
if(LAYOUT)
  file(COPY "${PROGRAM}" DESTINATION "${SCRATCH}/bin")
  get_filename_component(program_name "${PROGRAM}" NAME)
  set(PROGRAM "${SCRATCH}/bin/${program_name}")
  if(DEFINED LIBRARY)
    file(MAKE_DIRECTORY "${SCRATCH}/${LIBRARY_FOLDER}")
    file(COPY_FILE "${LIBRARY}" "${SCRATCH}/${LIBRARY_FOLDER}/${LIBRARY_FILE_NAME}")
  endif()
endif()
if(DEFINED CURRENT_FOLDER_LIBRARY)
  file(COPY_FILE "${CURRENT_FOLDER_LIBRARY}" "${SCRATCH}/current/${LIBRARY_FILE_NAME}")
endif()

set(WORKING_DIRECTORY "${SCRATCH}/current")
run_program(run "${ARGS}" "${ENV}")
expect_run(run "${EXPECT_EXIT}")
