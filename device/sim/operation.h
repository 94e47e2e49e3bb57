// The operations of device/korvan.h as an enumeration, with their exported
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvan_sim {

// The operations of device/korvan.h, in the order of the header.
enum class Operation : std::uint8_t {
    getDevices,
    closeDevice,
    resolveDeviceIndex,
    dacDirect,
    dacSetBoardRange,
    dioReadAll,
    dioWriteAll,
    adcGetScanV,
    adcCsaInitFastScanV,
    adcCsaGetFastScanV,
    adcCsaResetFastScanV,
    ctrStartOutputFreq,
    genericVendorRead,
    genericVendorWrite,
};

inline constexpr std::size_t kOperationCount = 14;

// The exported name of the operation, e.g. "KORVAN_CloseDevice".
std::string_view OperationName(Operation operation) noexcept;

// The operation with that exported name (exact, case-sensitive), if any.
std::optional<Operation> OperationFromName(std::string_view name) noexcept;

} // namespace korvan_sim
