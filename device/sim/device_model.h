// The model of one Ostrel device, apart from the bus: what a device holds
// (DeviceState), the signals its analog inputs read, the bytes of its
// vendor requests and the frequencies its counter can reach. No timing,
// no status values: the simulator (simulator.h) serves calls on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvan_sim {

inline constexpr std::size_t kAnalogOutputs = 2;
inline constexpr std::size_t kDigitalBytes = 8;
inline constexpr std::size_t kScanChannels = 16;
inline constexpr std::size_t kVendorMaxBytes = 32;
inline constexpr std::uint32_t kMaxRangeCode = 3;
inline constexpr std::uint8_t kRequestWriteByte = 0x21; // host to device, 1 byte
inline constexpr std::uint8_t kRequestRawScan = 0xB6;   // device to host, the latest raw scan
inline constexpr std::uint8_t kRequestStatus = 0xC3;    // device to host, the device status
inline constexpr double kCounterClockHz = 10'000'000.0; // the counter divides this clock
inline constexpr double kInputFullScaleVolts = 10.0;    // inputs 0 to 10 V, 16-bit

// What one attached device holds.
struct DeviceState {
    std::array<std::uint16_t, kAnalogOutputs> analogOutputs{}; // counts
    std::uint32_t rangeCode = 0;
    std::array<std::uint8_t, kDigitalBytes> digitalLines{};
    bool fastScanning = false;
    std::uint64_t scanCount = 0;                            // scans taken; the sample counter
    std::array<std::uint16_t, kScanChannels> lastRawScan{}; // zeros before the first scan
    std::uint32_t counterDivisor = 0;                       // 0: counter output off
    std::uint8_t lastWriteByte = 0;                         // of vendor request 0x21

    bool operator==(const DeviceState &) const = default;
};

// The raw counts of scan number `sample` (0, 1, ...): slow sine waves, one per
// channel, between 1 V and 9 V. Deterministic.
std::array<std::uint16_t, kScanChannels> RawScan(std::uint64_t sample) noexcept;
// Counts to volts (0 to 10 V full scale).
double CountsToVolts(std::uint16_t counts) noexcept;

// Takes the device's next scan: keeps its raw counts, counts it, and writes
// the 16 values in volts to `volts`.
void TakeScan(DeviceState &state, double *volts) noexcept;

// The bytes of request 0xB6: the raw counts, 16-bit little-endian.
std::array<std::uint8_t, kVendorMaxBytes>
RawScanBytes(const std::array<std::uint16_t, kScanChannels> &raw) noexcept;
// The 32 status bytes of request 0xC3 for that state.
std::array<std::uint8_t, kVendorMaxBytes> StatusBytes(const DeviceState &state) noexcept;

// The counter divisor nearest to `hz`: 0 (off) for 0 Hz, empty when `hz`
// is out of reach (divisors 2 to 2^32-1: 5 MHz down to about 0.0023 Hz).
std::optional<std::uint32_t> CounterDivisor(double hz) noexcept;
// The frequency that a divisor gives; 0 for 0 (off).
double CounterFrequency(std::uint32_t divisor) noexcept;

} // namespace korvan_sim
