# Fails when a tracked C or C++ source differs from clang-format's output.
file(GLOB_RECURSE sources
     ${SOURCE_DIR}/device/*.h ${SOURCE_DIR}/device/*.c ${SOURCE_DIR}/device/*.cpp
     ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
     ${SOURCE_DIR}/speedtest/*.h ${SOURCE_DIR}/speedtest/*.cpp
     ${SOURCE_DIR}/ui/*.h ${SOURCE_DIR}/ui/*.cpp
     ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp
     ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp
     ${SOURCE_DIR}/test_support/*.h)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${sources}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Some files are not formatted; run: clang-format -i <file>")
endif()
