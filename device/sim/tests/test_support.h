// Helpers shared by the simulator's tests: a fake clock and a data area
// with guard bytes.
#pragma once

#include "device/sim/clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvan_sim_test {

// A clock that only moves when told to, or when something waits on it.
class FakeClock final : public korvan_sim::Clock {
public:
    explicit FakeClock(std::chrono::nanoseconds start = std::chrono::nanoseconds(0)) : now(start) {}

    std::chrono::nanoseconds Now() noexcept override { return now; }
    void WaitUntil(std::chrono::nanoseconds deadline) noexcept override {
        ++waits;
        now = std::max(now, deadline);
    }

    std::chrono::nanoseconds now;
    int waits = 0;
};

// A data area of `Size` bytes with guard bytes on both sides, so a test can
// tell that a call wrote nothing outside it.
template <std::size_t Size> class GuardedArea {
public:
    static constexpr std::size_t kGuard = 32;
    static constexpr std::uint8_t kFill = 0xA5;

    GuardedArea() { bytes_.fill(kFill); }

    void *Data() { return bytes_.data() + kGuard; }
    double *Volts() { return reinterpret_cast<double *>(bytes_.data() + kGuard); }

    bool GuardsIntact() const {
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuard,
                           [](std::uint8_t b) { return b == kFill; }) &&
               std::all_of(bytes_.end() - kGuard, bytes_.end(),
                           [](std::uint8_t b) { return b == kFill; });
    }
    // Whether the area itself is still all fill bytes (nothing written).
    bool Untouched() const {
        return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == kFill; });
    }
    std::uint8_t Byte(std::size_t i) const { return bytes_[kGuard + i]; }
    double Volt(std::size_t i) const {
        double value = 0;
        std::memcpy(&value, bytes_.data() + kGuard + i * sizeof(double), sizeof(double));
        return value;
    }

private:
    alignas(16) std::array<std::uint8_t, kGuard + Size + kGuard> bytes_{};
};

} // namespace korvan_sim_test
