// The device model (device_model.h): signals, request bytes, counter.
#include "device/sim/device_model.h"

#include <algorithm>
#include <cmath>

namespace korvan_sim {

namespace {

// Computes what a simulated device answers from its state and scan number. TakeScan generates a
// scan with RawScan, keeps its counts in the state and converts those same counts to volts, so
// RawScanBytes on the stored counts describes the scan just returned. CounterDivisor and
// CounterFrequency convert between a requested frequency and the one a whole divisor reaches.
constexpr std::uint8_t kFirmwareMajor = 1;
constexpr std::uint8_t kFirmwareMinor = 0;
constexpr std::uint64_t kScanPeriod = 4096; // scans per period of the input signals

} // namespace

std::array<std::uint16_t, kScanChannels> RawScan(std::uint64_t sample) noexcept {
    constexpr double kTwoPi = 6.283185307179586;
    // Wrapping the sample at the period first keeps the phase below one turn, so precision does
    // not fade as the scan counter grows.
    const double phase =
        kTwoPi * static_cast<double>(sample % kScanPeriod) / static_cast<double>(kScanPeriod);
    std::array<std::uint16_t, kScanChannels> raw{};
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        const double channel = static_cast<double>(c);
        const double volts =
            5.0 + (4.0 - 0.2 * channel) * std::sin(phase + channel * kTwoPi / 16.0);
        // Volts stay within 1 to 9, so the counts fit 16 bits without clamping; channel 0 at
        // sample 0 gives 5 V, 32767.5 rounded to 32768.
        raw[c] = static_cast<std::uint16_t>(std::lround(volts / kInputFullScaleVolts * 65535.0));
    }
    return raw;
}

double CountsToVolts(std::uint16_t counts) noexcept {
    return static_cast<double>(counts) * kInputFullScaleVolts / 65535.0;
}

void TakeScan(DeviceState &state, double *volts) noexcept {
    // Uses the count before raising it, so the first scan is sample 0.
    state.lastRawScan = RawScan(state.scanCount);
    ++state.scanCount;
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        volts[c] = CountsToVolts(state.lastRawScan[c]);
    }
}

std::array<std::uint8_t, kVendorMaxBytes>
RawScanBytes(const std::array<std::uint16_t, kScanChannels> &raw) noexcept {
    std::array<std::uint8_t, kVendorMaxBytes> bytes{};
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        bytes[2 * c] = static_cast<std::uint8_t>(raw[c] & 0xFFU);
        bytes[2 * c + 1] = static_cast<std::uint8_t>(raw[c] >> 8U);
    }
    return bytes;
}

std::array<std::uint8_t, kVendorMaxBytes> StatusBytes(const DeviceState &state) noexcept {
    std::array<std::uint8_t, kVendorMaxBytes> bytes{};
    // Stores the low byte first: a scan count of 258 puts 2 in byte 16 and 1 in byte 17.
    const auto put = [&bytes](std::size_t at, std::uint64_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFU);
        }
    };
    bytes[0] = kFirmwareMajor;
    bytes[1] = kFirmwareMinor;
    bytes[2] = static_cast<std::uint8_t>((state.fastScanning ? 0x01U : 0U) |
                                         (state.counterDivisor != 0 ? 0x02U : 0U));
    bytes[3] = static_cast<std::uint8_t>(state.rangeCode);
    put(4, state.analogOutputs[0], 2);
    put(6, state.analogOutputs[1], 2);
    std::copy(state.digitalLines.begin(), state.digitalLines.end(), bytes.begin() + 8);
    put(16, state.scanCount, 8);
    put(24, state.counterDivisor, 4);
    bytes[28] = state.lastWriteByte;
    return bytes;
}

std::optional<std::uint32_t> CounterDivisor(double hz) noexcept {
    if (hz == 0.0) {
        return 0U;
    }
    const double ratio = kCounterClockHz / hz;
    // The bounds are where rounding would leave 2 to 2^32-1, and the negated comparison also
    // rejects NaN. 6 MHz gives 1.67, so divisor 2; 7 MHz gives 1.43 and is refused.
    if (!std::isfinite(hz) || !(ratio >= 1.5 && ratio < 4294967295.5)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::llround(ratio));
}

double CounterFrequency(std::uint32_t divisor) noexcept {
    return divisor == 0 ? 0.0 : kCounterClockHz / static_cast<double>(divisor);
}

} // namespace korvan_sim
