# Windows test programs built here run under Wine (scripts/wine-run, the
# toolchain's emulator). Making a Wine prefix takes several seconds, longer
# than CTest waits for a test program to list its tests, so the build makes
# it ready beforehand.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ostrel_wine_bits 64)
else()
  set(ostrel_wine_bits 32)
endif()
add_custom_target(wine_prefix ALL
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare ${ostrel_wine_bits}
  COMMENT "Making the Wine prefix for the tests ready"
  VERBATIM)
