// Helpers for the tests that go through the real shared library.
#pragma once

#include "device/korvan.h"

#include <array>
#include <cstdint>

namespace korvan_sim_test {

// The 32 status bytes of request 0xC3: the whole state of the device.
inline std::array<std::uint8_t, 32> DeviceStatus(std::int32_t device = ONLY_DEVICE) {
    std::array<std::uint8_t, 32> bytes{};
    std::uint32_t size = 32;
    if (GenericVendorRead(device, 0xC3, 0, 0, &size, bytes.data()) != 0 || size != 32) {
        bytes.fill(0xFF);
    }
    return bytes;
}

// What the run does before its tests: close 0 to 31, refresh, resolve.
inline std::int32_t FindTheDevice() {
    for (std::int32_t i = 0; i <= 31; ++i) {
        KORVAN_CloseDevice(i);
    }
    GetDevices();
    return ResolveDeviceIndex(ONLY_DEVICE);
}

} // namespace korvan_sim_test
