// The simulated Ostrel device library as C++: the devices on the bus (which
// are attached and open, how an index or ONLY_DEVICE resolves), the timing
// model, the fault plan and the trace, serving each operation of
// device/korvan.h on the device model (device_model.h). One mutex guards it
// all, so it may be called from any thread; calls are served one at a time,
// as on the bus.
#pragma once

#include "device/sim/clock.h"
#include "device/sim/device_model.h"
#include "device/sim/fault_plan.h"
#include "device/sim/operation.h"
#include "device/sim/settings.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace korvan_sim {

// Receives one trace line (without a newline).
using TraceSink = std::function<void(std::string_view line)>;

// Everything a call can change, for tests.
struct Snapshot {
    bool enumerated = false;
    bool unplugged = false;
    std::array<bool, kMaxDevices> open{};
    std::vector<DeviceState> devices; // the attached devices, by index

    bool operator==(const Snapshot &) const = default;
};

class Simulator {
public:
    // `clock` must outlive the simulator. An empty `trace` traces nothing.
    // The drift counts from `driftOrigin` on `clock`, by default from the
    // first call (when the simulator is made).
    Simulator(Settings settings, Clock &clock, TraceSink trace = {},
              std::optional<std::chrono::nanoseconds> driftOrigin = std::nullopt);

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
    // One call that works on one device: as Serve, and the call fails with
    // kNoDevice unless `device` resolves to an open device, which `body`
    // then gets.
    template <class Args, class Body>
    std::uint32_t ServeOnDevice(Operation operation, std::int32_t device, const Args &args,
                                const Body &body);
    Call Begin(Operation operation);
    // Writes the trace line, then waits until the call's transfers are
    // complete and its drift has passed; the bus frames after it lag by that
    // drift too.
    void Finish(const Call &call, std::int64_t result);
    // One transfer after the call's others: the call then ends when it
    // completes, at the latency profile's time or after a stall.
    void AddTransfer(Call &call, std::chrono::nanoseconds processing) const;
    // When a transfer that starts at `start` completes on the latency profile.
    std::chrono::nanoseconds TransferEnd(std::chrono::nanoseconds start,
                                         std::chrono::nanoseconds processing) const;
    // When a transfer that would complete at `completes` does: at the end of
    // the stall window it falls in, if any.
    std::chrono::nanoseconds AfterStall(std::chrono::nanoseconds completes) const;
    // The time added after the call's transfers: its transfers' own time (no
    // stall) times the drift rate times the minutes since the first call.
    std::chrono::nanoseconds Drift(const Call &call) const;
    void Enumerate(Call &call);
    void Unplug();
    // The open index that `device` stands for (an index, or ONLY_DEVICE for
    // the single open device), or -1.
    std::int32_t OpenIndex(std::int32_t device) const;

    const Settings settings_;
    Clock &clock_;
    const TraceSink trace_;
    // The library's first call: a bus frame boundary and the start of a
    // stall window.
    const std::chrono::nanoseconds epoch_;
    // Time 0 of the drift.
    const std::chrono::nanoseconds driftOrigin_;

    mutable std::mutex mutex_;
    FaultPlan faults_;
    bool enumerated_ = false;
    bool unplugged_ = false;
    std::vector<DeviceState> devices_; // attached devices
    std::array<bool, kMaxDevices> open_{};
    std::array<std::uint64_t, kOperationCount> calls_{};
    std::uint64_t totalCalls_ = 0;
    // The drift of all calls so far; the bus frames lag by it.
    std::chrono::nanoseconds drifted_{0};
};

} // namespace korvan_sim
