// Through the real shared library with KORVAN_SIM_TRACE=1 (set by CTest):
// one line per call on standard error, in the documented form.
#include "device/korvan.h"
#include "test_support/captured_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Drives the exported C functions in one fixed order while standard error is captured, then
// compares the whole capture with the expected lines. An exact match of the full text also rules
// out extra lines, missing lines and a different order.
TEST(CApiTrace, OneLinePerCallOnStandardError) {
    CapturedStream standardError(stderr);
    const std::array<std::uint8_t, 8> lines = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::array<std::uint8_t, 32> buffer{};
    std::uint32_t size = 32;
    double hz = 1000.0;
    const std::uint8_t byte = 0x5A;
    // The order matters: index 0 is open here, so closing it returns 0, while index 1 returns 1.
    // GetDevices then opens index 0 again, which lets ONLY_DEVICE resolve to 0 in the calls below.
    KORVAN_CloseDevice(0);
    KORVAN_CloseDevice(1);
    GetDevices();
    ResolveDeviceIndex(ONLY_DEVICE);
    DACDirect(ONLY_DEVICE, 0, 0);
    DIO_WriteAll(0, lines.data());
    CTR_StartOutputFreq(ONLY_DEVICE, 0, &hz);
    GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, buffer.data());
    GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, &byte);
    DIO_ReadAll(ONLY_DEVICE, nullptr);
    const std::string trace = standardError.Text();
    EXPECT_EQ(trace, "KORVAN_CloseDevice(0) -> 0\n"
                     "KORVAN_CloseDevice(1) -> 1\n"
                     "GetDevices() -> 0\n"
                     "ResolveDeviceIndex(-3) -> 0\n"
                     "DACDirect(-3, 0, 0) -> 0\n"
                     "DIO_WriteAll(0, [FE DC BA 98 76 54 32 10]) -> 0\n"
                     "CTR_StartOutputFreq(-3, 0, &1000) -> 0\n"
                     "GenericVendorRead(-3, 0xB6, 0, 0, &32, out) -> 0\n"
                     "GenericVendorWrite(-3, 0x21, 0, 0, 1, [5A]) -> 0\n"
                     "DIO_ReadAll(-3, null) -> 2\n");
}

} // namespace
