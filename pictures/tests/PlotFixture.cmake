# Draws the fixed picture of report_plot_fixture and compares it with the
# committed ones: the SVG byte for byte (the layout and its numbers are
# portable code, the same everywhere), the PNG with the Linux one by the
# mean luminance of small blocks (the painters' fonts differ a little).
#   FIXTURE, CHECK_PLOT   the fixture program and the picture checker
#   EMULATOR              runs them (Wine for a Windows build; "|"-separated)
#   WORK                  a fresh folder for the pictures
#   REFERENCE_SVG, REFERENCE_PNG   the committed pictures
#   MOVE_ROW              "NAME|UNITS": draws that row moved down, and
#                         expects the PNG comparison to find it
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" move_row "${MOVE_ROW}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(move_row)
  list(PREPEND move_row --move-row)
endif()
execute_process(COMMAND ${emulator} ${FIXTURE} ${WORK} ${move_row}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "report_plot_fixture failed (${status}):\n${out}${err}")
endif()

if(NOT move_row)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE_SVG} ${WORK}/fixture.svg
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${WORK}/fixture.svg differs from ${REFERENCE_SVG}: the layout or its "
                        "numbers changed here (scripts/plot-fixture makes them anew when the "
                        "layout changes on purpose)")
  endif()
  message(STATUS "fixture.svg is the committed one, byte for byte")
endif()

execute_process(COMMAND ${emulator} ${CHECK_PLOT} --same-layout ${REFERENCE_PNG} ${WORK}/fixture.png
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message(STATUS "${out}${err}")
if(move_row)
  if(status EQUAL 0 OR NOT err MATCHES "the pictures differ")
    message(FATAL_ERROR "the picture with a row moved passed as the same layout (${status})")
  endif()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "fixture.png does not show the layout of ${REFERENCE_PNG}")
endif()
