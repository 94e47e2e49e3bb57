// Helpers for the tests that go through the real shared library.
#pragma once

#include "device/korvan.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The middle value (the upper of the two middle ones for an even count).
template <class Value> Value Median(std::vector<Value> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace korvan_sim_test
