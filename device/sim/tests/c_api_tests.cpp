// Through the real shared library, one attached device, no added time
// (KORVAN_SIM_LATENCY=none, set by CTest). Every test starts as the run does.
#include "device/korvan.h"
#include "tests/c_api_support.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using korvan_sim_test::DeviceStatus;
using korvan_sim_test::FindTheDevice;
using korvan_sim_test::GuardedArea;

// Finding the device closes indices 0 to 31 and then calls GetDevices, which opens what is
// attached again. With one device attached, ONLY_DEVICE therefore resolves to 0, and index 1
// stands for nothing.
TEST(CApi, TheRunFindsTheOneDevice) {
    EXPECT_EQ(FindTheDevice(), 0);
    EXPECT_EQ(ResolveDeviceIndex(0), 0);
    EXPECT_EQ(ResolveDeviceIndex(1), NO_DEVICE);
    // Closing leaves the device attached but not open, so ONLY_DEVICE has no open device to stand
    // for and calls on it fail until GetDevices opens it again.
    EXPECT_EQ(KORVAN_CloseDevice(0), 0U);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_NE(DACDirect(ONLY_DEVICE, 0, 0), 0U);
    EXPECT_EQ(GetDevices(), 0U);
    EXPECT_EQ(ResolveDeviceIndex(ONLY_DEVICE), 0);
}

// Runs the same sequence twice, first by index and then through ONLY_DEVICE, without finding the
// device again. The second pass starts from the state the first one left, so each step has to be
// repeatable.
TEST(CApi, EveryOperationWorksWithinItsAreas) {
    const std::int32_t device = FindTheDevice();
    ASSERT_EQ(device, 0);
    for (const std::int32_t d : {device, ONLY_DEVICE}) {
        EXPECT_EQ(DACDirect(d, 0, 0), 0U);
        EXPECT_EQ(DACDirect(d, 1, 65535), 0U);
        EXPECT_EQ(DACSetBoardRange(d, 0), 0U);

        const auto lines = std::make_unique<std::uint8_t[]>(8);
        for (std::uint8_t i = 0; i < 8; ++i) {
            lines[i] = static_cast<std::uint8_t>(0x10 + i);
        }
        EXPECT_EQ(DIO_WriteAll(d, lines.get()), 0U);
        GuardedArea<8> digital;
        EXPECT_EQ(DIO_ReadAll(d, digital.Data()), 0U);
        EXPECT_TRUE(digital.GuardsIntact());
        // The last of the eight lines was written as 0x10 + 7 = 0x17, so reading it back shows
        // that the whole area arrived in order.
        EXPECT_EQ(digital.Byte(7), 0x17);

        GuardedArea<16 * sizeof(double)> scan;
        EXPECT_EQ(ADC_GetScanV(d, scan.Volts()), 0U);
        EXPECT_TRUE(scan.GuardsIntact());
        EXPECT_GT(scan.Volt(15), 0.0);

        // Reading a fast scan needs the init first. The reset afterwards lets the second pass
        // start uninitialised as well.
        EXPECT_EQ(ADC_CSA_InitFastScanV(d), 0U);
        GuardedArea<16 * sizeof(double)> fast;
        EXPECT_EQ(ADC_CSA_GetFastScanV(d, fast.Volts()), 0U);
        EXPECT_TRUE(fast.GuardsIntact());
        EXPECT_EQ(ADC_CSA_ResetFastScanV(d), 0U);

        double hz = 1000.0;
        EXPECT_EQ(CTR_StartOutputFreq(d, 0, &hz), 0U);
        // Zero is an accepted frequency, while a negative one is rejected.
        hz = 0.0;
        EXPECT_EQ(CTR_StartOutputFreq(d, 0, &hz), 0U);

        const std::uint8_t byte = 0x42;
        EXPECT_EQ(GenericVendorWrite(d, 0x21, 0, 0, 1, &byte), 0U);
        for (const std::uint8_t request : {std::uint8_t{0xB6}, std::uint8_t{0xC3}}) {
            GuardedArea<32> area;
            // The size goes in as the room in the area and comes back as the bytes delivered, so
            // it is set anew for each request.
            std::uint32_t size = 32;
            EXPECT_EQ(GenericVendorRead(d, request, 0, 0, &size, area.Data()), 0U);
            EXPECT_EQ(size, 32U);
            EXPECT_TRUE(area.GuardsIntact());
        }
        // Status byte 28 holds the byte sent with vendor request 0x21.
        EXPECT_EQ(DeviceStatus(d)[28], 0x42);
    }
}

TEST(CApi, VendorReadSizeInAndOut) {
    ASSERT_EQ(FindTheDevice(), 0);
    {
        // The area holds just the 3 bytes asked for, so writing the full 32-byte answer would
        // damage the guards.
        GuardedArea<3> area;
        std::uint32_t size = 3;
        EXPECT_EQ(GenericVendorRead(ONLY_DEVICE, 0xC3, 0, 0, &size, area.Data()), 0U);
        EXPECT_EQ(size, 3U);
        EXPECT_TRUE(area.GuardsIntact());
        EXPECT_EQ(area.Byte(0), 1) << "firmware version 1.0";
    }
    {
        GuardedArea<32> area;
        // A size above the 32 bytes available is not an error: the call delivers 32 and reports
        // that, and nothing is written beyond them.
        std::uint32_t size = 1000;
        EXPECT_EQ(GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, area.Data()), 0U);
        EXPECT_EQ(size, 32U);
        EXPECT_TRUE(area.GuardsIntact());
    }
    {
        GuardedArea<32> area;
        std::uint32_t size = 32;
        // Request 0x21 only goes to the device, so reading it is refused, and a refused read
        // leaves both size and area as they were.
        EXPECT_NE(GenericVendorRead(ONLY_DEVICE, 0x21, 0, 0, &size, area.Data()), 0U);
        EXPECT_EQ(size, 32U);
        EXPECT_TRUE(area.Untouched());
    }
}

TEST(CApi, BadArgumentsFailAndChangeNothing) {
    ASSERT_EQ(FindTheDevice(), 0);
    // The reset comes before the status is taken, because it can change the fast scan bit in it
    // and the fast scan read below must fail for want of an init.
    ASSERT_EQ(ADC_CSA_ResetFastScanV(ONLY_DEVICE), 0U);
    const auto before = DeviceStatus();
    std::array<double, 16> volts{};
    std::array<std::uint8_t, 64> bytes{};
    std::uint32_t size = 32;
    double hz = -5.0;
    EXPECT_NE(DACDirect(ONLY_DEVICE, 2, 99), 0U);
    EXPECT_NE(DACDirect(1, 0, 99), 0U);
    EXPECT_NE(DACDirect(-2, 0, 99), 0U);
    EXPECT_NE(DACSetBoardRange(ONLY_DEVICE, 4), 0U);
    EXPECT_NE(DIO_ReadAll(ONLY_DEVICE, nullptr), 0U);
    EXPECT_NE(DIO_WriteAll(ONLY_DEVICE, nullptr), 0U);
    EXPECT_NE(ADC_GetScanV(ONLY_DEVICE, nullptr), 0U);
    EXPECT_NE(ADC_CSA_GetFastScanV(ONLY_DEVICE, volts.data()), 0U) << "before init";
    EXPECT_NE(ADC_CSA_GetFastScanV(ONLY_DEVICE, nullptr), 0U);
    EXPECT_NE(CTR_StartOutputFreq(ONLY_DEVICE, 1, &hz), 0U);
    // Block 0 is valid, so here the negative frequency alone causes the failure.
    EXPECT_NE(CTR_StartOutputFreq(ONLY_DEVICE, 0, &hz), 0U);
    EXPECT_NE(CTR_StartOutputFreq(ONLY_DEVICE, 0, nullptr), 0U);
    EXPECT_NE(GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, nullptr, bytes.data()), 0U);
    EXPECT_NE(GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, nullptr), 0U);
    EXPECT_NE(GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, nullptr), 0U);
    // 33 bytes exceed the limit of 32 for a vendor write. Two bytes are within it, but 0x21 takes
    // exactly one, and 0xB6 is a read request. The 64-byte buffer covers every size passed.
    EXPECT_NE(GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 33, bytes.data()), 0U);
    EXPECT_NE(GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 2, bytes.data()), 0U);
    EXPECT_NE(GenericVendorWrite(ONLY_DEVICE, 0xB6, 0, 0, 1, bytes.data()), 0U);
    EXPECT_NE(KORVAN_CloseDevice(32), 0U);
    // Besides the device state, the caller's own variables must keep their values, since a failed
    // call may not write partial results.
    EXPECT_EQ(DeviceStatus(), before);
    EXPECT_EQ(size, 32U);
    EXPECT_EQ(hz, -5.0);
    EXPECT_EQ(volts, (std::array<double, 16>{}));
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 64>{}));
}

TEST(CApi, FastScanStates) {
    ASSERT_EQ(FindTheDevice(), 0);
    std::array<double, 16> volts{};
    // Tests run in one process share the simulated device, so the reset gives a known start
    // whatever ran before.
    ASSERT_EQ(ADC_CSA_ResetFastScanV(ONLY_DEVICE), 0U);
    EXPECT_NE(ADC_CSA_GetFastScanV(ONLY_DEVICE, volts.data()), 0U);
    EXPECT_EQ(ADC_CSA_InitFastScanV(ONLY_DEVICE), 0U);
    // Bit 0 of status byte 2 follows the fast scan state: set by the init, cleared by the reset.
    EXPECT_EQ(DeviceStatus()[2] & 0x01, 0x01);
    EXPECT_EQ(ADC_CSA_GetFastScanV(ONLY_DEVICE, volts.data()), 0U);
    EXPECT_EQ(ADC_CSA_ResetFastScanV(ONLY_DEVICE), 0U);
    EXPECT_NE(ADC_CSA_GetFastScanV(ONLY_DEVICE, volts.data()), 0U);
    EXPECT_EQ(DeviceStatus()[2] & 0x01, 0x00);
}

} // namespace
