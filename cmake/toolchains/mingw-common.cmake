# What both MinGW-w64 targets share; ostrel_mingw_triple names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ostrel_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ostrel_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${ostrel_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ostrel_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthread) goes into every
# program and DLL, so they run on a plain Windows machine with nothing but
# the system's own DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine; scripts/wine-run picks the 32- or
# 64-bit loader and keeps its Wine prefixes in the build folder.
get_filename_component(ostrel_wine_run ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ostrel_wine_run} ${CMAKE_BINARY_DIR}/wine-prefixes)
