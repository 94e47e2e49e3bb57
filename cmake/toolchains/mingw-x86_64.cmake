# 64-bit Windows programs, built with Debian's MinGW-w64 cross compiler.
# The -posix variant has std::thread and std::mutex, which GoogleTest needs.
set(ostrel_mingw_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
