#pragma once

#include "device/sim/clock.h"
#include "device/sim/operation.h"
#include "device/sim/settings.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

// The simulated Ostrel device: the devices on the bus, their state, the
// timing model, the fault plan and the trace. One mutex guards it all, so it
// may be called from any thread; calls are served one at a time, as on the bus.
namespace korvan_sim {

inline constexpr std::size_t kDigitalBytes = 8;
inline constexpr std::size_t kScanChannels = 16;
inline constexpr std::size_t kVendorMaxBytes = 32;
inline constexpr std::uint32_t kMaxRangeCode = 3;
inline constexpr std::uint8_t kRequestWriteByte = 0x21; // host to device, 1 byte
inline constexpr std::uint8_t kRequestRawScan = 0xB6;   // device to host, the latest raw scan
inline constexpr std::uint8_t kRequestStatus = 0xC3;    // device to host, the device status
inline constexpr double kCounterClockHz = 10'000'000.0; // the counter divides this clock
inline constexpr double kInputFullScaleVolts = 10.0;    // inputs 0 to 10 V, 16-bit

// Receives one trace line (without a newline).
using TraceSink = std::function<void(std::string_view line)>;

// Writes the line and a newline to standard error in one write.
void WriteLineToStderr(std::string_view line) noexcept;

// What one attached device holds.
struct DeviceState {
    std::array<std::uint16_t, 2> analogOutputs{}; // counts
    std::uint32_t rangeCode = 0;
    std::array<std::uint8_t, kDigitalBytes> digitalLines{};
    bool fastScanning = false;
    std::uint64_t scanCount = 0;                            // scans taken; the sample counter
    std::array<std::uint16_t, kScanChannels> lastRawScan{}; // zeros before the first scan
    std::uint32_t counterDivisor = 0;                       // 0: counter output off
    std::uint8_t lastWriteByte = 0;                         // of vendor request 0x21

    bool operator==(const DeviceState &) const = default;
};

// Everything a call can change, for tests.
struct Snapshot {
    bool enumerated = false;
    bool unplugged = false;
    std::array<bool, kMaxDevices> open{};
    std::vector<DeviceState> devices; // the attached devices, by index

    bool operator==(const Snapshot &) const = default;
};

// The raw counts of scan number `sample` (0, 1, ...): slow sine waves, one per
// channel, between 1 V and 9 V. Deterministic.
std::array<std::uint16_t, kScanChannels> RawScan(std::uint64_t sample) noexcept;
// Counts to volts (0 to 10 V full scale).
double CountsToVolts(std::uint16_t counts) noexcept;
// The 32 status bytes of request 0xC3 for that state.
std::array<std::uint8_t, kVendorMaxBytes> StatusBytes(const DeviceState &state) noexcept;

class Simulator {
public:
    // `clock` must outlive the simulator. An empty `trace` traces nothing.
    Simulator(Settings settings, Clock &clock, TraceSink trace = {});

    // The operations of device/korvan.h, with the same arguments and results.
    std::uint32_t GetDevices();
    std::uint32_t CloseDevice(std::int32_t device);
    std::int32_t ResolveDeviceIndex(std::int32_t device);
    std::uint32_t DacDirect(std::int32_t device, std::uint16_t channel, std::uint16_t counts);
    std::uint32_t DacSetBoardRange(std::int32_t device, std::uint32_t rangeCode);
    std::uint32_t DioReadAll(std::int32_t device, void *data);
    std::uint32_t DioWriteAll(std::int32_t device, const void *data);
    std::uint32_t AdcGetScanV(std::int32_t device, double *volts);
    std::uint32_t AdcCsaInitFastScanV(std::int32_t device);
    std::uint32_t AdcCsaGetFastScanV(std::int32_t device, double *volts);
    std::uint32_t AdcCsaResetFastScanV(std::int32_t device);
    std::uint32_t CtrStartOutputFreq(std::int32_t device, std::uint32_t block, double *hz);
    std::uint32_t GenericVendorRead(std::int32_t device, std::uint8_t request, std::uint16_t value,
                                    std::uint16_t index, std::uint32_t *size, void *data);
    std::uint32_t GenericVendorWrite(std::int32_t device, std::uint8_t request, std::uint16_t value,
                                     std::uint16_t index, std::uint32_t size, const void *data);

    Snapshot State() const;
    // Calls of that operation so far, rejected and failed ones included.
    std::uint64_t Calls(Operation operation) const;

private:
    struct Call;

    // One call: counts it, applies the fault plan, enumerates if nothing has
    // yet, builds the trace arguments (only when tracing), runs `body` unless
    // the call is faulted (then the result is `faultResult`), writes the trace
    // line and waits until the call's transfers are complete.
    template <class Result, class Args, class Body>
    Result Serve(Operation operation, Result faultResult, const Args &args, const Body &body);
    Call Begin(Operation operation);
    void Finish(const Call &call, std::int64_t result);
    void AddTransfer(Call &call, std::chrono::nanoseconds processing) const;
    void Enumerate(Call &call);
    void Unplug();
    int SingleOpenIndex() const;
    DeviceState *Find(std::int32_t device);

    const Settings settings_;
    Clock &clock_;
    const TraceSink trace_;
    const std::chrono::nanoseconds epoch_; // a bus frame boundary

    mutable std::mutex mutex_;
    bool enumerated_ = false;
    bool unplugged_ = false;
    std::vector<DeviceState> devices_; // attached devices
    std::array<bool, kMaxDevices> open_{};
    std::array<std::uint64_t, kOperationCount> calls_{};
    std::uint64_t totalCalls_ = 0;
};

} // namespace korvan_sim
