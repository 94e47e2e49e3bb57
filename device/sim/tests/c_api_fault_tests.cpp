// Through the real shared library with KORVAN_SIM_FAULT=DACDirect@2,unplug@6
// (set by CTest before the first call). One test: the plan counts calls
// from library load.
#include "device/korvan.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(CApiFault, TheSecondDACDirectFailsAndTheSixthCallFindsNoDevice) {
    const std::uint8_t byte = 0x5A;
    std::array<std::uint8_t, 8> lines{};
    EXPECT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);                          // call 1
    EXPECT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0x10U);                       // 2: DACDirect@2
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), 0);                        // 3
    EXPECT_EQ(GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, &byte), 0U); // 4
    EXPECT_EQ(DACDirect(ONLY_DEVICE, 0, 0), 0U);                          // 5
    EXPECT_EQ(DIO_ReadAll(ONLY_DEVICE, lines.data()), 0x01U);             // 6: unplug@6
    EXPECT_EQ(GetDevices(), 0U);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_EQ(DACDirect(0, 0, 0), 0x01U);
}

} // namespace
