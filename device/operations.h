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
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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

// What a parameter takes on the stack of a call on 32-bit x86: its size
// rounded up to 4 bytes, 4 for a pointer. Counted so on every platform that
// compiles it (a pointer is 4 even in a 64-bit build), so that the names
// below come out the same wherever they are tested.
template <typename Parameter> constexpr std::size_t StackBytesOnX86() {
    if constexpr (std::is_pointer_v<Parameter>) {
        return 4;
    } else {
        static_assert(std::is_arithmetic_v<Parameter> && !std::is_same_v<Parameter, long> &&
                          !std::is_same_v<Parameter, unsigned long> &&
                          !std::is_same_v<Parameter, long double>,
                      "a parameter type whose size on 32-bit x86 may differ from its size here");
        return (sizeof(Parameter) + 3) / 4 * 4;
    }
}

// The bytes of arguments that a standard call of this function type leaves
// on the stack of 32-bit x86.
template <typename Result, typename... Parameters>
constexpr std::size_t StackBytesOnX86(std::type_identity<Result(Parameters...)> /*function*/) {
    return (std::size_t{0} + ... + StackBytesOnX86<Parameters>());
}

// Each operation's stack bytes, in the order of the list.
#define KORVAN_OPERATION_STACK_BYTES(result, name, parameters, arguments)                          \
    StackBytesOnX86(std::type_identity<result parameters>{}),
inline constexpr std::size_t kOperationStackBytes[] = {
    KORVAN_OPERATIONS(KORVAN_OPERATION_STACK_BYTES)};
#undef KORVAN_OPERATION_STACK_BYTES

// How a library names its exports. Everywhere but on 32-bit Windows an
// operation is exported under its plain name. A 32-bit Windows library
// built without a definition file exports a standard call under a
// decorated name instead: _Name@N (the form of one widespread compiler) or
// Name@N (MinGW's), N its stack bytes.
enum class ExportNaming { plain, stdcallDecorated };

#if defined(_WIN32) && !defined(_WIN64)
inline constexpr ExportNaming kExportNaming = ExportNaming::stdcallDecorated;
#else
inline constexpr ExportNaming kExportNaming = ExportNaming::plain;
#endif

constexpr std::string DecimalText(std::size_t number) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + number % 10));
        number /= 10;
    } while (number != 0);
    return digits;
}

// The names under which an operation is looked up, in the order tried: its
// plain name first, so that a library with a definition file is taken as
// it is; then, with decorated names, the two decorated forms.
constexpr std::vector<std::string> ExportNames(std::string_view operation, std::size_t stackBytes,
                                               ExportNaming naming) {
    std::vector<std::string> names{std::string(operation)};
    if (naming == ExportNaming::stdcallDecorated) {
        const std::string suffix = "@" + DecimalText(stackBytes);
        names.push_back("_" + std::string(operation) + suffix);
        names.push_back(std::string(operation) + suffix);
    }
    return names;
}

} // namespace device
