// The simulator (simulator.h): how a call is served, then each operation as
// what it does to a device.
#include "device/sim/simulator.h"

#include "device/korvan.h"
#include "device/sim/status.h"
#include "device/sim/trace_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace korvan_sim {

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Device-side processing time of each control transfer (README.md).
constexpr microseconds kReadDescriptor{50};
// These times count only with a busFrames latency; TransferEnd ignores them for a fixed time per
// transfer and for none.
constexpr microseconds kWriteAnalogOutput{20};
constexpr microseconds kWriteRange{20};
constexpr microseconds kReadDigital{10};
constexpr microseconds kWriteDigital{10};
constexpr microseconds kConvertScan{170}; // start and convert 16 channels
constexpr microseconds kReadScan{10};
constexpr microseconds kConfigureFastScan{20};
constexpr microseconds kStartFastScan{20};
constexpr microseconds kReadFastScan{10};
constexpr microseconds kStopFastScan{20};
constexpr microseconds kWriteCounter{20};
constexpr microseconds kVendorRequest{10};

} // namespace

// One call on its way from Begin to Finish. Its times are worked out in advance: start stays put,
// each transfer moves end forward, and no time really passes until Finish waits for the end.
struct Simulator::Call {
    Operation operation;
    nanoseconds start;
    nanoseconds end;     // when the call's transfers are complete
    nanoseconds stalled; // of that, the time the transfers waited out a stall
    bool faulted;
    // Filled only when there is a trace.
    std::string args;
};

// epoch_ is the zero point of the bus frames and the stall windows. driftOrigin_ reads epoch_ and
// faults_ reads settings_, and members are initialised in the order of their declaration, so each
// must be declared after the one it reads. The parameter settings has been moved from by then and
// must not be read.
Simulator::Simulator(Settings settings, Clock &clock, TraceSink trace,
                     std::optional<nanoseconds> driftOrigin)
    : settings_(std::move(settings)), clock_(clock), trace_(std::move(trace)), epoch_(clock.Now()),
      driftOrigin_(driftOrigin.value_or(epoch_)), faults_(settings_.faults) {
    // Settings can be filled in without the parser, so the count is limited here again; a negative
    // one would turn into a huge size.
    devices_.resize(static_cast<std::size_t>(std::clamp(settings_.devices, 0, kMaxDevices)));
}

// ---- Serving a call ----

template <class Result, class Args, class Body>
Result Simulator::Serve(Operation operation, Result faultResult, const Args &args,
                        const Body &body) {
    // Held to the end of the call, including the wait in Finish. Calls from several threads
    // therefore run one after another, and a later one takes its start time only when the one
    // before it is complete.
    const std::lock_guard lock(mutex_);
    Call call = Begin(operation);
    if (trace_) {
        // The text is made before the body runs because some bodies write through their arguments,
        // such as *hz and *size; the trace is to show what the caller passed in.
        call.args = args();
    }
    // A faulted call skips its body: it changes no device and adds no transfer of its own. Finish
    // still traces it and waits for any enumeration that Begin added.
    const Result result = call.faulted ? faultResult : body(call);
    Finish(call, result);
    return result;
}

template <class Args, class Body>
std::uint32_t Simulator::ServeOnDevice(Operation operation, std::int32_t device, const Args &args,
                                       const Body &body) {
    return Serve(operation, status::kInjectedFault, args, [&](Call &call) -> std::uint32_t {
        // Looked up inside the body, so an injected fault is reported ahead of a missing device. A
        // call without a device ends here, with no transfer of its own.
        const std::int32_t index = OpenIndex(device);
        if (index < 0) {
            return status::kNoDevice;
        }
        // The index is within devices_, because Enumerate opens only indices below its size and
        // Unplug empties both together.
        return body(devices_[static_cast<std::size_t>(index)], call);
    });
}

Simulator::Call Simulator::Begin(Operation operation) {
    const nanoseconds now = clock_.Now();
    Call call{operation, now, now, nanoseconds(0), false, {}};
    // Counted before the faults are asked, so the first call has number 1, as the settings count.
    // With KORVAN_CloseDevice@2 the second close is the one that fails.
    const std::uint64_t number = ++calls_[static_cast<std::size_t>(operation)];
    ++totalCalls_;
    // Comes before the enumeration below, so that a device unplugged at the first call is not
    // found by it.
    if (!unplugged_ && faults_.Unplugged(totalCalls_)) {
        Unplug();
    }
    call.faulted = faults_.Fails(operation, number);
    // The first call of any other operation enumerates the bus by itself and bears the time for
    // it, even when that call is faulted. GetDevices does so in its own body; if a fault skips
    // that body, the next operation enumerates here.
    if (!enumerated_ && operation != Operation::getDevices) {
        Enumerate(call);
    }
    return call;
}

void Simulator::Finish(const Call &call, std::int64_t result) {
    if (trace_) {
        // Written before the wait, so the line appears when the result is known and not when the
        // call returns.
        trace_(TraceLine(OperationName(call.operation), call.args, result));
    }
    const nanoseconds drift = Drift(call);
    // Kept for the later calls, whose bus frames TransferEnd shifts by this sum.
    drifted_ += drift;
    const nanoseconds end = call.end + drift;
    // A call without transfers, such as one with a bad argument on an enumerated bus, returns
    // without waiting.
    if (end > call.start) {
        clock_.WaitUntil(end);
    }
}

// Transfers run one after another: each begins where the last one ended, and moves call.end on.
// The wait for a stall is also summed up on its own, so that Drift can leave it out.
void Simulator::AddTransfer(Call &call, nanoseconds processing) const {
    const nanoseconds completes = TransferEnd(call.end, processing);
    call.end = AfterStall(completes);
    call.stalled += call.end - completes;
}

nanoseconds Simulator::TransferEnd(nanoseconds start, nanoseconds processing) const {
    const Latency &latency = settings_.latency;
    switch (latency.kind) {
    case Latency::Kind::none:
        // Leaves the switch and returns start unchanged; a stall can still delay the transfer
        // afterwards.
        break;
    case Latency::Kind::fixedPerTransfer:
        return start + latency.period;
    case Latency::Kind::busFrames: {
        // The frames lag by the drift so far, so that the wait for the next
        // frame does not take a call's drift back.
        const nanoseconds firstFrame = epoch_ + drifted_;
        // The time from the first frame until the processing is done. A moment before that frame
        // counts as zero, so the transfer completes at the first frame.
        const std::int64_t ready =
            std::max<std::int64_t>((start + processing - firstFrame).count(), 0);
        const std::int64_t period = latency.period.count();
        // Rounds up to whole frames. With frames of 125 us, 170 us needs two and completes at 250
        // us, while exactly 125 us needs one. The period is the divisor and must be above zero, as
        // it is from UsbHighSpeed and UsbFullSpeed.
        const std::int64_t frames = (ready + period - 1) / period;
        return firstFrame + nanoseconds(frames * period);
    }
    }
    return start;
}

nanoseconds Simulator::AfterStall(nanoseconds completes) const {
    const Stall &stall = settings_.stall;
    // Without a stall, every is 0 and must not reach the remainder below.
    if (stall.every <= nanoseconds(0)) {
        return completes;
    }
    // Counted from epoch_ alone: unlike the frames, the stall windows do not move with the drift.
    const nanoseconds intoPeriod = std::max(completes - epoch_, nanoseconds(0)) % stall.every;
    // With every:16ms,for:2ms a transfer due at 33 ms is 1 ms into its period and is moved to 34
    // ms. One due at exactly 34 ms is 2 ms in, outside the window, and stays.
    return intoPeriod < stall.length ? completes + (stall.length - intoPeriod) : completes;
}

nanoseconds Simulator::Drift(const Call &call) const {
    if (settings_.driftPercentPerMinute == 0) {
        return nanoseconds(0);
    }
    // In floating point: the product of the three overflows 64 bits within
    // hours. Capped well below where the conversion back would overflow.
    constexpr double kMaxDriftNanoseconds = 1e15; // about 11.6 days
    // The waits for stalls are taken off, so that only the time of the transfers themselves grows.
    const auto transfers = static_cast<double>((call.end - call.start - call.stalled).count());
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(call.start - driftOrigin_).count();
    // At 5%/min, transfers of 250 us in a call that starts 2 minutes after the origin get 250 * 5
    // / 100 * 2 = 25 us more.
    const double drift =
        transfers * static_cast<double>(settings_.driftPercentPerMinute) / 100.0 * minutes;
    return nanoseconds(std::llround(std::min(drift, kMaxDriftNanoseconds)));
}

// ---- The devices on the bus ----

void Simulator::Enumerate(Call &call) {
    enumerated_ = true;
    // Writes every entry, so a new enumeration opens closed devices again and shuts the indices
    // that have no device. What the devices hold, such as their outputs, is not reset.
    for (std::size_t i = 0; i < open_.size(); ++i) {
        open_[i] = i < devices_.size();
    }
    // One descriptor read for each device, one after another: three devices at high speed take
    // three frames, 375 us from a frame boundary. After an unplug there are none to read.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        AddTransfer(call, kReadDescriptor);
    }
}

// The devices and the open marks go together, which keeps every open index within devices_. The
// flag keeps Begin from doing this again, and a later enumeration finds an empty bus.
void Simulator::Unplug() {
    unplugged_ = true;
    devices_.clear();
    open_.fill(false);
}

std::int32_t Simulator::OpenIndex(std::int32_t device) const {
    // Stands for the one open device and works only when exactly one is open; with none or with
    // several there is no answer.
    if (device == ONLY_DEVICE) {
        const auto opened = std::count(open_.begin(), open_.end(), true);
        const auto single = std::find(open_.begin(), open_.end(), true);
        return opened == 1 ? static_cast<std::int32_t>(single - open_.begin()) : -1;
    }
    // The range is tested first, so that a negative or too large number never indexes the array.
    const bool isOpen =
        device >= 0 && device < kMaxDevices && open_[static_cast<std::size_t>(device)];
    return isOpen ? device : -1;
}

// ---- The operations ----

std::uint32_t Simulator::GetDevices() {
    return Serve(
        Operation::getDevices, status::kInjectedFault, [] { return std::string(); },
        [&](Call &call) -> std::uint32_t {
            Enumerate(call);
            return status::kOk;
        });
}

std::uint32_t Simulator::CloseDevice(std::int32_t device) {
    // Closing works on the bus's list of open indices, not on a device.
    return Serve(
        Operation::closeDevice, status::kInjectedFault, [&] { return DecimalText(device); },
        [&](Call &) -> std::uint32_t {
            const std::int32_t index = OpenIndex(device);
            if (index < 0) {
                return status::kNoDevice;
            }
            // Only the mark is cleared, which takes no transfer. The device keeps its state, and
            // GetDevices opens it again.
            open_[static_cast<std::size_t>(index)] = false;
            return status::kOk;
        });
}

std::int32_t Simulator::ResolveDeviceIndex(std::int32_t device) {
    return Serve(
        Operation::resolveDeviceIndex, std::int32_t{NO_DEVICE}, [&] { return DecimalText(device); },
        [&](Call &) -> std::int32_t {
            const std::int32_t index = OpenIndex(device);
            return index < 0 ? NO_DEVICE : index;
        });
}

std::uint32_t Simulator::DacDirect(std::int32_t device, std::uint16_t channel,
                                   std::uint16_t counts) {
    return ServeOnDevice(
        Operation::dacDirect, device,
        [&] {
            return Join({DecimalText(device), DecimalText(channel), DecimalText(counts)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            // Checked before anything is changed: a refused channel leaves the outputs alone and
            // adds no transfer. The operations below treat their bad arguments in the same way.
            if (channel >= kAnalogOutputs) {
                return status::kBadArgument;
            }
            state.analogOutputs[channel] = counts;
            AddTransfer(call, kWriteAnalogOutput);
            return status::kOk;
        });
}

std::uint32_t Simulator::DacSetBoardRange(std::int32_t device, std::uint32_t rangeCode) {
    return ServeOnDevice(
        Operation::dacSetBoardRange, device,
        [&] {
            return Join({DecimalText(device), DecimalText(rangeCode)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (rangeCode > kMaxRangeCode) {
                return status::kBadArgument;
            }
            state.rangeCode = rangeCode;
            AddTransfer(call, kWriteRange);
            return status::kOk;
        });
}

std::uint32_t Simulator::DioReadAll(std::int32_t device, void *data) {
    return ServeOnDevice(
        Operation::dioReadAll, device,
        [&] {
            return Join({DecimalText(device), OutAreaText(data)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (data == nullptr) {
                return status::kBadArgument;
            }
            // Copies a fixed number of bytes, so the caller's area must have room for
            // kDigitalBytes.
            std::memcpy(data, state.digitalLines.data(), kDigitalBytes);
            AddTransfer(call, kReadDigital);
            return status::kOk;
        });
}

std::uint32_t Simulator::DioWriteAll(std::int32_t device, const void *data) {
    return ServeOnDevice(
        Operation::dioWriteAll, device,
        [&] {
            return Join({DecimalText(device), InAreaText(data, kDigitalBytes, true)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (data == nullptr) {
                return status::kBadArgument;
            }
            std::memcpy(state.digitalLines.data(), data, kDigitalBytes);
            AddTransfer(call, kWriteDigital);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcGetScanV(std::int32_t device, double *volts) {
    return ServeOnDevice(
        Operation::adcGetScanV, device,
        [&] {
            return Join({DecimalText(device), OutAreaText(volts)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (volts == nullptr) {
                return status::kBadArgument;
            }
            TakeScan(state, volts);
            // Two transfers, the second starting where the first ends. At high speed, from a frame
            // boundary and without drift or stall, the conversion completes at 250 us; reading
            // adds 10 us and completes at the next frame, 375 us.
            AddTransfer(call, kConvertScan);
            AddTransfer(call, kReadScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaInitFastScanV(std::int32_t device) {
    return ServeOnDevice(
        Operation::adcCsaInitFastScanV, device, [&] { return DecimalText(device); },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            // Nothing is refused when the scan is already running: the flag is set again and both
            // transfers are paid again.
            state.fastScanning = true;
            AddTransfer(call, kConfigureFastScan);
            AddTransfer(call, kStartFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaGetFastScanV(std::int32_t device, double *volts) {
    return ServeOnDevice(
        Operation::adcCsaGetFastScanV, device,
        [&] {
            return Join({DecimalText(device), OutAreaText(volts)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (volts == nullptr) {
                return status::kBadArgument;
            }
            // The flag is set by AdcCsaInitFastScanV and cleared by AdcCsaResetFastScanV, so
            // reading after a reset needs a new start.
            if (!state.fastScanning) {
                return status::kNotInitialised;
            }
            TakeScan(state, volts);
            // Only the read is paid, not a conversion: one frame of 125 us at high speed, where
            // AdcGetScanV needs three.
            AddTransfer(call, kReadFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaResetFastScanV(std::int32_t device) {
    return ServeOnDevice(
        Operation::adcCsaResetFastScanV, device, [&] { return DecimalText(device); },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            // Also accepted when no fast scan is running, and it takes the same time.
            state.fastScanning = false;
            AddTransfer(call, kStopFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::CtrStartOutputFreq(std::int32_t device, std::uint32_t block, double *hz) {
    return ServeOnDevice(
        Operation::ctrStartOutputFreq, device,
        [&] {
            return Join({DecimalText(device), DecimalText(block), HzRefText(hz)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (block != 0 || hz == nullptr) {
                return status::kBadArgument;
            }
            const std::optional<std::uint32_t> divisor = CounterDivisor(*hz);
            if (!divisor) {
                return status::kBadArgument;
            }
            // The device keeps the divisor, and the caller gets back through hz the frequency of
            // that divisor, which can differ from the one requested. When the call fails, *hz is
            // left as it was.
            state.counterDivisor = *divisor;
            *hz = CounterFrequency(*divisor);
            AddTransfer(call, kWriteCounter);
            return status::kOk;
        });
}

std::uint32_t Simulator::GenericVendorRead(std::int32_t device, std::uint8_t request,
                                           std::uint16_t value, std::uint16_t index,
                                           std::uint32_t *size, void *data) {
    return ServeOnDevice(
        Operation::genericVendorRead, device,
        [&] {
            return Join({DecimalText(device), RequestText(request), DecimalText(value),
                         DecimalText(index), SizeRefText(size), OutAreaText(data)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            if (size == nullptr || data == nullptr) {
                return status::kBadArgument;
            }
            // Added before the request is looked at: a refused request has still been on the bus
            // and takes its time, unlike a bad argument. The value and index play no part in the
            // answer and go only to the trace.
            AddTransfer(call, kVendorRequest);
            std::array<std::uint8_t, kVendorMaxBytes> bytes{};
            if (request == kRequestRawScan) {
                bytes = RawScanBytes(state.lastRawScan);
            } else if (request == kRequestStatus) {
                bytes = StatusBytes(state);
            } else {
                return status::kRequestRefused;
            }
            // On entry *size is the room in the caller's area, on return the number of bytes
            // copied. A larger room is cut to kVendorMaxBytes, which also keeps the copy within
            // bytes.
            const std::uint32_t count =
                std::min(*size, static_cast<std::uint32_t>(kVendorMaxBytes));
            std::memcpy(data, bytes.data(), count);
            *size = count;
            return status::kOk;
        });
}

std::uint32_t Simulator::GenericVendorWrite(std::int32_t device, std::uint8_t request,
                                            std::uint16_t value, std::uint16_t index,
                                            std::uint32_t size, const void *data) {
    return ServeOnDevice(
        Operation::genericVendorWrite, device,
        [&] {
            return Join({DecimalText(device), RequestText(request), DecimalText(value),
                         DecimalText(index), DecimalText(size),
                         InAreaText(data, size, size <= kVendorMaxBytes)});
        },
        [&](DeviceState &state, Call &call) -> std::uint32_t {
            // A block that is too large is refused before any transfer. A size of 0 passes here
            // and is refused below, after its transfer.
            if (data == nullptr || size > kVendorMaxBytes) {
                return status::kBadArgument;
            }
            AddTransfer(call, kVendorRequest);
            if (request != kRequestWriteByte || size != 1) {
                return status::kRequestRefused;
            }
            state.lastWriteByte = *static_cast<const std::uint8_t *>(data);
            return status::kOk;
        });
}

// ---- For tests ----

Snapshot Simulator::State() const {
    // Waits for a call in progress, so the copy shows the devices between two calls and never
    // halfway through one.
    const std::lock_guard lock(mutex_);
    Snapshot snapshot;
    snapshot.enumerated = enumerated_;
    snapshot.unplugged = unplugged_;
    snapshot.open = open_;
    snapshot.devices = devices_;
    return snapshot;
}

std::uint64_t Simulator::Calls(Operation operation) const {
    const std::lock_guard lock(mutex_);
    // Faulted and refused calls are included, as Begin counts before it checks anything.
    return calls_[static_cast<std::size_t>(operation)];
}

} // namespace korvan_sim
