# Checks that a shared library exports exactly the 14 operations of
# device/korvan.h. Run as: cmake -DNM=<nm> -DLIBRARY=<file> -P check_exports.cmake
set(expected
  ADC_CSA_GetFastScanV ADC_CSA_InitFastScanV ADC_CSA_ResetFastScanV ADC_GetScanV
  CTR_StartOutputFreq DACDirect DACSetBoardRange DIO_ReadAll DIO_WriteAll
  GenericVendorRead GenericVendorWrite GetDevices KORVAN_CloseDevice ResolveDeviceIndex)

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the address may be missing.
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    string(REGEX REPLACE "@.*$" "" name "${CMAKE_MATCH_1}")
    list(APPEND exported "${name}")
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(exported)
    list(REMOVE_ITEM missing ${exported})
  endif()
  message(FATAL_ERROR "${LIBRARY} exports the wrong symbols.\n"
                      "  not expected: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY} exports exactly the ${count} operations")
