#pragma once

// The operations of device/korvan.h as one list, in the order of korvan.h.
// The loader's table, its forwarding functions and the number of operations
// the tool calls all come from this list; each entry is checked against its
// declaration in korvan.h, so the two cannot drift apart. A new operation is
// declared in korvan.h and added here.
//
// KORVAN_OPERATIONS(X) expands X(result, name, parameters, arguments) once
// per operation: its result type, its name, its parenthesised parameter
// list and the same parameters' names as a call passes them on.

#include "device/korvan.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

// clang-format off
#define KORVAN_OPERATIONS(X)                                                                        \
    X(uint32_t, GetDevices, (void), ())                                                             \
    X(uint32_t, KORVAN_CloseDevice, (int32_t device), (device))                                     \
    X(int32_t, ResolveDeviceIndex, (int32_t device), (device))                                      \
    X(uint32_t, DACDirect, (int32_t device, uint16_t channel, uint16_t counts),                     \
      (device, channel, counts))                                                                    \
    X(uint32_t, DACSetBoardRange, (int32_t device, uint32_t rangeCode), (device, rangeCode))        \
    X(uint32_t, DIO_ReadAll, (int32_t device, void *data), (device, data))                          \
    X(uint32_t, DIO_WriteAll, (int32_t device, const void *data), (device, data))                   \
    X(uint32_t, ADC_GetScanV, (int32_t device, double *volts), (device, volts))                     \
    X(uint32_t, ADC_CSA_InitFastScanV, (int32_t device), (device))                                  \
    X(uint32_t, ADC_CSA_GetFastScanV, (int32_t device, double *volts), (device, volts))             \
    X(uint32_t, ADC_CSA_ResetFastScanV, (int32_t device), (device))                                 \
    X(uint32_t, CTR_StartOutputFreq, (int32_t device, uint32_t block, double *hz),                  \
      (device, block, hz))                                                                          \
    X(uint32_t, GenericVendorRead,                                                                  \
      (int32_t device, uint8_t request, uint16_t value, uint16_t index, uint32_t *size, void *data),\
      (device, request, value, index, size, data))                                                  \
    X(uint32_t, GenericVendorWrite,                                                                 \
      (int32_t device, uint8_t request, uint16_t value, uint16_t index, uint32_t size,              \
       const void *data),                                                                           \
      (device, request, value, index, size, data))
// clang-format on

namespace device {

// Each entry has the type that korvan.h declares for its name. (The
// parameters are a parenthesised list already.)
#define KORVAN_CHECK_DECLARATION(result, name, parameters, arguments)                              \
    /* NOLINTNEXTLINE(bugprone-macro-parentheses) */                                               \
    static_assert(std::is_same_v<decltype(&::name), result(KORVAN_CALL *) parameters>,             \
                  #name " in KORVAN_OPERATIONS differs from its declaration in korvan.h");
KORVAN_OPERATIONS(KORVAN_CHECK_DECLARATION)
#undef KORVAN_CHECK_DECLARATION

// The names of the operations, in the order of the list, and their number.
#define KORVAN_OPERATION_NAME(result, name, parameters, arguments) #name,
inline constexpr std::string_view kOperationNames[] = {KORVAN_OPERATIONS(KORVAN_OPERATION_NAME)};
#undef KORVAN_OPERATION_NAME
inline constexpr std::size_t kOperationCount = std::size(kOperationNames);

} // namespace device
