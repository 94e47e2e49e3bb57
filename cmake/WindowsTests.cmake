# Tests of the Windows builds that need every target defined.

# korvan.dll exports the operations under their plain names, the same as the
# ELF library: the names the programs look up when they load it. Read from
# the binaries, so it holds for builds that cannot run here (32-bit).
add_test(NAME korvan_dll_interface
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:korvan>
                 -DEXPECTED_FROM=${PROJECT_SOURCE_DIR}/device/sim/korvan.map
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckDllInterface.cmake)

# korvan.dll carries the tool's version in its version resource, which an
# export records as the library's file version.
add_test(NAME korvan_dll_version_resource
         COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DFILE=$<TARGET_FILE:korvan>
                 -DVERSION=${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckVersionResource.cmake)

# The test programs run under Wine (scripts/wine-run, the toolchain's
# emulator). Making a Wine prefix takes several seconds, longer than CTest
# waits for a test program to list its tests, so the build makes it ready.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(wine_bits 64)
  else()
    set(wine_bits 32)
  endif()
  add_custom_target(wine_prefix ALL
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare ${wine_bits}
    COMMENT "Making the Wine prefix for the tests ready"
    VERBATIM)
endif()

# The runner imports only DLLs that every Windows has: besides the usual
# ones GDI+ (gdiplus.dll), which draws its PNG pictures, COM's ole32.dll,
# which holds a PNG in memory while GDI+ encodes it, and bcrypt.dll and
# version.dll, which give the device library's SHA-256 and file version, and
# winmm.dll, which asks for the timer resolution of --timer-resolution. What the
# zip ships beside it, korvan.dll, it loads rather than imports. Read from
# the file, so scripts/test-windows checks the 32-bit build the same way.
set(OSTREL_CLI_IMPORTED_SYSTEM_DLLS "gdiplus.dll|ole32.dll|bcrypt.dll|version.dll|winmm.dll")
add_test(NAME cli_program_imports_only_system_dlls
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:ostrel-speedtest-cli>
                 "-DALSO=${OSTREL_CLI_IMPORTED_SYSTEM_DLLS}"
                 -P ${PROJECT_SOURCE_DIR}/ui/win32/tests/CheckProgramFile.cmake)
