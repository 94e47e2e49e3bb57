#include "device/sim/simulator.h"

#include "device/korvan.h"
#include "device/sim/status.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace korvan_sim {

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Device-side processing time of each control transfer (README.md).
constexpr microseconds kReadDescriptor{50};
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

constexpr std::uint8_t kFirmwareMajor = 1;
constexpr std::uint8_t kFirmwareMinor = 0;
constexpr std::uint64_t kScanPeriod = 4096; // scans per period of the input signals

// Trace arguments.
std::string Join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string &part : parts) {
        if (!text.empty()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

std::string Dec(std::int64_t value) {
    return std::to_string(value);
}

void AppendHexByte(std::string &text, std::uint8_t byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    text += kDigits[byte >> 4U];
    text += kDigits[byte & 0x0FU];
}

std::string Request(std::uint8_t request) {
    std::string text = "0x";
    AppendHexByte(text, request);
    return text;
}

// Data the call writes to the device: "[0A 1B]"; "null"; "[...]" when the
// size is out of range, so the data is not read.
std::string InArea(const void *data, std::size_t size, bool readable) {
    if (data == nullptr) {
        return "null";
    }
    if (!readable) {
        return "[...]";
    }
    std::string text = "[";
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) {
            text += ' ';
        }
        AppendHexByte(text, bytes[i]);
    }
    text += ']';
    return text;
}

// An area the call fills: "out", or "null".
std::string OutArea(const void *data) {
    return data == nullptr ? "null" : "out";
}

// A pointer to a value: "&" and the value on entry, or "null".
std::string SizeRef(const std::uint32_t *size) {
    return size == nullptr ? "null" : "&" + std::to_string(*size);
}

std::string HzRef(const double *hz) {
    if (hz == nullptr) {
        return "null";
    }
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), *hz);
    return "&" + std::string(std::begin(buffer), result.ptr);
}

std::array<std::uint8_t, kVendorMaxBytes>
RawScanBytes(const std::array<std::uint16_t, kScanChannels> &raw) {
    std::array<std::uint8_t, kVendorMaxBytes> bytes{};
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        bytes[2 * c] = static_cast<std::uint8_t>(raw[c] & 0xFFU);
        bytes[2 * c + 1] = static_cast<std::uint8_t>(raw[c] >> 8U);
    }
    return bytes;
}

void TakeScan(DeviceState &state, double *volts) {
    state.lastRawScan = RawScan(state.scanCount);
    ++state.scanCount;
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        volts[c] = CountsToVolts(state.lastRawScan[c]);
    }
}

} // namespace

struct Simulator::Call {
    Operation operation;
    nanoseconds start;
    nanoseconds end; // when the call's transfers are complete
    bool faulted;
    std::string args;
};

void WriteLineToStderr(std::string_view line) noexcept {
    try {
        std::string text(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory: the line is lost, the call goes on.
    }
}

std::array<std::uint16_t, kScanChannels> RawScan(std::uint64_t sample) noexcept {
    constexpr double kTwoPi = 6.283185307179586;
    const double phase =
        kTwoPi * static_cast<double>(sample % kScanPeriod) / static_cast<double>(kScanPeriod);
    std::array<std::uint16_t, kScanChannels> raw{};
    for (std::size_t c = 0; c < kScanChannels; ++c) {
        const double channel = static_cast<double>(c);
        const double volts =
            5.0 + (4.0 - 0.2 * channel) * std::sin(phase + channel * kTwoPi / 16.0);
        raw[c] = static_cast<std::uint16_t>(std::lround(volts / kInputFullScaleVolts * 65535.0));
    }
    return raw;
}

double CountsToVolts(std::uint16_t counts) noexcept {
    return static_cast<double>(counts) * kInputFullScaleVolts / 65535.0;
}

std::array<std::uint8_t, kVendorMaxBytes> StatusBytes(const DeviceState &state) noexcept {
    std::array<std::uint8_t, kVendorMaxBytes> bytes{};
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

Simulator::Simulator(Settings settings, Clock &clock, TraceSink trace)
    : settings_(std::move(settings)), clock_(clock), trace_(std::move(trace)), epoch_(clock.Now()) {
    devices_.resize(static_cast<std::size_t>(std::clamp(settings_.devices, 0, kMaxDevices)));
}

template <class Result, class Args, class Body>
Result Simulator::Serve(Operation operation, Result faultResult, const Args &args,
                        const Body &body) {
    const std::lock_guard lock(mutex_);
    Call call = Begin(operation);
    if (trace_) {
        call.args = args();
    }
    const Result result = call.faulted ? faultResult : body(call);
    Finish(call, result);
    return result;
}

Simulator::Call Simulator::Begin(Operation operation) {
    const nanoseconds now = clock_.Now();
    Call call{operation, now, now, false, {}};
    const std::uint64_t number = ++calls_[static_cast<std::size_t>(operation)];
    ++totalCalls_;
    for (const Fault &fault : settings_.faults) {
        if (!fault.operation) {
            if (!unplugged_ && totalCalls_ >= fault.call) {
                Unplug();
            }
        } else if (*fault.operation == operation && fault.call == number) {
            call.faulted = true;
        }
    }
    if (!enumerated_ && operation != Operation::GetDevices) {
        Enumerate(call);
    }
    return call;
}

void Simulator::Finish(const Call &call, std::int64_t result) {
    if (trace_) {
        std::string line(OperationName(call.operation));
        line += '(';
        line += call.args;
        line += ") -> ";
        line += std::to_string(result);
        trace_(line);
    }
    if (call.end > call.start) {
        clock_.WaitUntil(call.end);
    }
}

void Simulator::AddTransfer(Call &call, nanoseconds processing) const {
    const Latency &latency = settings_.latency;
    switch (latency.kind) {
    case Latency::Kind::None:
        return;
    case Latency::Kind::FixedPerTransfer:
        call.end += latency.period;
        return;
    case Latency::Kind::BusFrames: {
        const std::int64_t ready =
            std::max<std::int64_t>((call.end + processing - epoch_).count(), 0);
        const std::int64_t period = latency.period.count();
        const std::int64_t frames = (ready + period - 1) / period;
        call.end = epoch_ + nanoseconds(frames * period);
        return;
    }
    }
}

void Simulator::Enumerate(Call &call) {
    enumerated_ = true;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        open_[i] = i < devices_.size();
    }
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        AddTransfer(call, kReadDescriptor);
    }
}

void Simulator::Unplug() {
    unplugged_ = true;
    devices_.clear();
    open_.fill(false);
}

int Simulator::SingleOpenIndex() const {
    int found = -1;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (open_[i]) {
            if (found >= 0) {
                return -1;
            }
            found = static_cast<int>(i);
        }
    }
    return found;
}

DeviceState *Simulator::Find(std::int32_t device) {
    if (device == ONLY_DEVICE) {
        device = SingleOpenIndex();
    }
    if (device < 0 || device >= kMaxDevices || !open_[static_cast<std::size_t>(device)]) {
        return nullptr;
    }
    return &devices_[static_cast<std::size_t>(device)];
}

std::uint32_t Simulator::GetDevices() {
    return Serve(
        Operation::GetDevices, status::kInjectedFault, [] { return std::string(); },
        [&](Call &call) -> std::uint32_t {
            Enumerate(call);
            return status::kOk;
        });
}

std::uint32_t Simulator::CloseDevice(std::int32_t device) {
    return Serve(
        Operation::CloseDevice, status::kInjectedFault, [&] { return Dec(device); },
        [&](Call &) -> std::uint32_t {
            const std::int32_t index = device == ONLY_DEVICE ? SingleOpenIndex() : device;
            if (index < 0 || index >= kMaxDevices || !open_[static_cast<std::size_t>(index)]) {
                return status::kNoDevice;
            }
            open_[static_cast<std::size_t>(index)] = false;
            return status::kOk;
        });
}

std::int32_t Simulator::ResolveDeviceIndex(std::int32_t device) {
    return Serve(
        Operation::ResolveDeviceIndex, std::int32_t{NO_DEVICE}, [&] { return Dec(device); },
        [&](Call &) -> std::int32_t {
            const std::int32_t index = device == ONLY_DEVICE ? SingleOpenIndex() : device;
            if (index < 0 || index >= kMaxDevices || !open_[static_cast<std::size_t>(index)]) {
                return NO_DEVICE;
            }
            return index;
        });
}

std::uint32_t Simulator::DacDirect(std::int32_t device, std::uint16_t channel,
                                   std::uint16_t counts) {
    return Serve(
        Operation::DacDirect, status::kInjectedFault,
        [&] {
            return Join({Dec(device), Dec(channel), Dec(counts)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (channel >= state->analogOutputs.size()) {
                return status::kBadArgument;
            }
            state->analogOutputs[channel] = counts;
            AddTransfer(call, kWriteAnalogOutput);
            return status::kOk;
        });
}

std::uint32_t Simulator::DacSetBoardRange(std::int32_t device, std::uint32_t rangeCode) {
    return Serve(
        Operation::DacSetBoardRange, status::kInjectedFault,
        [&] {
            return Join({Dec(device), Dec(rangeCode)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (rangeCode > kMaxRangeCode) {
                return status::kBadArgument;
            }
            state->rangeCode = rangeCode;
            AddTransfer(call, kWriteRange);
            return status::kOk;
        });
}

std::uint32_t Simulator::DioReadAll(std::int32_t device, void *data) {
    return Serve(
        Operation::DioReadAll, status::kInjectedFault,
        [&] {
            return Join({Dec(device), OutArea(data)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (data == nullptr) {
                return status::kBadArgument;
            }
            std::memcpy(data, state->digitalLines.data(), kDigitalBytes);
            AddTransfer(call, kReadDigital);
            return status::kOk;
        });
}

std::uint32_t Simulator::DioWriteAll(std::int32_t device, const void *data) {
    return Serve(
        Operation::DioWriteAll, status::kInjectedFault,
        [&] {
            return Join({Dec(device), InArea(data, kDigitalBytes, true)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (data == nullptr) {
                return status::kBadArgument;
            }
            std::memcpy(state->digitalLines.data(), data, kDigitalBytes);
            AddTransfer(call, kWriteDigital);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcGetScanV(std::int32_t device, double *volts) {
    return Serve(
        Operation::AdcGetScanV, status::kInjectedFault,
        [&] {
            return Join({Dec(device), OutArea(volts)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (volts == nullptr) {
                return status::kBadArgument;
            }
            TakeScan(*state, volts);
            AddTransfer(call, kConvertScan);
            AddTransfer(call, kReadScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaInitFastScanV(std::int32_t device) {
    return Serve(
        Operation::AdcCsaInitFastScanV, status::kInjectedFault, [&] { return Dec(device); },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            state->fastScanning = true;
            AddTransfer(call, kConfigureFastScan);
            AddTransfer(call, kStartFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaGetFastScanV(std::int32_t device, double *volts) {
    return Serve(
        Operation::AdcCsaGetFastScanV, status::kInjectedFault,
        [&] {
            return Join({Dec(device), OutArea(volts)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (volts == nullptr) {
                return status::kBadArgument;
            }
            if (!state->fastScanning) {
                return status::kNotInitialised;
            }
            TakeScan(*state, volts);
            AddTransfer(call, kReadFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::AdcCsaResetFastScanV(std::int32_t device) {
    return Serve(
        Operation::AdcCsaResetFastScanV, status::kInjectedFault, [&] { return Dec(device); },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            state->fastScanning = false;
            AddTransfer(call, kStopFastScan);
            return status::kOk;
        });
}

std::uint32_t Simulator::CtrStartOutputFreq(std::int32_t device, std::uint32_t block, double *hz) {
    return Serve(
        Operation::CtrStartOutputFreq, status::kInjectedFault,
        [&] {
            return Join({Dec(device), Dec(block), HzRef(hz)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (block != 0 || hz == nullptr) {
                return status::kBadArgument;
            }
            const double wanted = *hz;
            std::uint32_t divisor = 0;
            if (wanted != 0.0) {
                const double ratio = kCounterClockHz / wanted;
                // Divisors 2 to 2^32-1: up to 5 MHz, down to about 0.0023 Hz.
                if (!std::isfinite(wanted) || !(ratio >= 1.5 && ratio < 4294967295.5)) {
                    return status::kBadArgument;
                }
                divisor = static_cast<std::uint32_t>(std::llround(ratio));
            }
            state->counterDivisor = divisor;
            *hz = divisor == 0 ? 0.0 : kCounterClockHz / static_cast<double>(divisor);
            AddTransfer(call, kWriteCounter);
            return status::kOk;
        });
}

std::uint32_t Simulator::GenericVendorRead(std::int32_t device, std::uint8_t request,
                                           std::uint16_t value, std::uint16_t index,
                                           std::uint32_t *size, void *data) {
    return Serve(
        Operation::GenericVendorRead, status::kInjectedFault,
        [&] {
            return Join({Dec(device), Request(request), Dec(value), Dec(index), SizeRef(size),
                         OutArea(data)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (size == nullptr || data == nullptr) {
                return status::kBadArgument;
            }
            AddTransfer(call, kVendorRequest);
            std::array<std::uint8_t, kVendorMaxBytes> bytes{};
            if (request == kRequestRawScan) {
                bytes = RawScanBytes(state->lastRawScan);
            } else if (request == kRequestStatus) {
                bytes = StatusBytes(*state);
            } else {
                return status::kRequestRefused;
            }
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
    return Serve(
        Operation::GenericVendorWrite, status::kInjectedFault,
        [&] {
            return Join({Dec(device), Request(request), Dec(value), Dec(index), Dec(size),
                         InArea(data, size, size <= kVendorMaxBytes)});
        },
        [&](Call &call) -> std::uint32_t {
            DeviceState *state = Find(device);
            if (state == nullptr) {
                return status::kNoDevice;
            }
            if (data == nullptr || size > kVendorMaxBytes) {
                return status::kBadArgument;
            }
            AddTransfer(call, kVendorRequest);
            if (request != kRequestWriteByte || size != 1) {
                return status::kRequestRefused;
            }
            state->lastWriteByte = *static_cast<const std::uint8_t *>(data);
            return status::kOk;
        });
}

Snapshot Simulator::State() const {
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
    return calls_[static_cast<std::size_t>(operation)];
}

} // namespace korvan_sim
