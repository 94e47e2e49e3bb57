// Through the real shared library with 0 or 2 attached devices: the
// executable is built twice and CTest sets KORVAN_SIM_DEVICES, which the
// test reads too, to know what to expect.
#include "device/korvan.h"
#include "tests/c_api_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int ExpectedDevices() {
    const char *text = std::getenv("KORVAN_SIM_DEVICES");
    return text == nullptr ? -1 : std::stoi(text);
}

TEST(CApiDevices, NoSingleDevice) {
    const int devices = ExpectedDevices();
    ASSERT_TRUE(devices == 0 || devices == 2) << "set by CTest";
    EXPECT_EQ(korvan_sim_test::FindTheDevice(), NO_DEVICE);
    EXPECT_NE(DACDirect(ONLY_DEVICE, 0, 0), 0U);
    EXPECT_NE(ADC_CSA_InitFastScanV(ONLY_DEVICE), 0U);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ResolveDeviceIndex(i), i < devices ? i : NO_DEVICE) << i;
        EXPECT_EQ(DACDirect(i, 0, 0) == 0, i < devices) << i;
    }
}

TEST(CApiDevices, ClosingAllButOneLeavesASingleDevice) {
    const int devices = ExpectedDevices();
    korvan_sim_test::FindTheDevice();
    if (devices == 0) {
        EXPECT_NE(KORVAN_CloseDevice(0), 0U);
        EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
        return;
    }
    EXPECT_EQ(KORVAN_CloseDevice(0), 0U);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), 1);
    EXPECT_EQ(DACDirect(ONLY_DEVICE, 1, 77), 0U);
    EXPECT_EQ(korvan_sim_test::DeviceStatus(1)[6], 77);
}

} // namespace
