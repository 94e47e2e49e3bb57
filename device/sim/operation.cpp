// The exported name of each operation (operation.h).
#include "device/sim/operation.h"

#include <array>

namespace korvan_sim {

namespace {

// The position of a name is the numeric value of its Operation, so a row must stand where its
// enumerator stands; both functions below convert between the two by index alone.
constexpr std::array<std::string_view, kOperationCount> kNames = {
    "GetDevices",
    "KORVAN_CloseDevice",
    "ResolveDeviceIndex",
    "DACDirect",
    "DACSetBoardRange",
    "DIO_ReadAll",
    "DIO_WriteAll",
    "ADC_GetScanV",
    "ADC_CSA_InitFastScanV",
    "ADC_CSA_GetFastScanV",
    "ADC_CSA_ResetFastScanV",
    "CTR_StartOutputFreq",
    "GenericVendorRead",
    "GenericVendorWrite",
};

} // namespace

std::string_view OperationName(Operation operation) noexcept {
    const auto index = static_cast<std::size_t>(operation);
    // A value cast from a number outside the enumeration gives "?" instead of a read past the
    // table.
    return index < kNames.size() ? kNames[index] : std::string_view("?");
}

std::optional<Operation> OperationFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            return static_cast<Operation>(i);
        }
    }
    return std::nullopt;
}

} // namespace korvan_sim
