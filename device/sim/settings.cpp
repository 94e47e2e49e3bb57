// Reading the simulator's settings (settings.h) and their messages.
#include "device/sim/settings.h"

#include "platform/terminal.h"

#include <limits>

namespace korvan_sim {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::uint64_t kMaxTimeMicroseconds = 10'000'000; // 10000ms

// A whole decimal number of digits only (no sign, no blanks).
std::optional<std::uint64_t> ParseWhole(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// A time as a whole number followed by us or ms, at most 10000ms.
std::optional<nanoseconds> ParseTime(std::string_view text) {
    if (text.size() < 3) {
        return std::nullopt;
    }
    const std::string_view unit = text.substr(text.size() - 2);
    std::uint64_t scale = 0;
    if (unit == "us") {
        scale = 1;
    } else if (unit == "ms") {
        scale = 1000;
    } else {
        return std::nullopt;
    }
    const auto amount = ParseWhole(text.substr(0, text.size() - 2));
    if (!amount || *amount > kMaxTimeMicroseconds / scale) {
        return std::nullopt;
    }
    return microseconds(static_cast<std::int64_t>(*amount * scale));
}

std::string AllOperationNames() {
    std::string names;
    for (std::size_t i = 0; i < kOperationCount; ++i) {
        if (i != 0) {
            names += ", ";
        }
        names += OperationName(static_cast<Operation>(i));
    }
    return names;
}

// The message for an invalid value. The value came from the environment:
// it is escaped, so that it cannot drive the terminal or forge lines.
std::string Message(std::string_view variable, std::string_view value, std::string_view detail,
                    std::string_view accepted, std::string_view defaultUsed) {
    std::string message = "korvan simulator: ";
    message += variable;
    message += "=\"";
    message += platform::EscapedForTerminal(value);
    message += "\" is not valid";
    message += detail;
    message += "; accepted: ";
    message += accepted;
    message += "; using the default (";
    message += defaultUsed;
    message += ")";
    return message;
}

} // namespace

Latency Latency::UsbHighSpeed() noexcept {
    return {Kind::busFrames, microseconds(125)};
}
Latency Latency::UsbFullSpeed() noexcept {
    return {Kind::busFrames, milliseconds(1)};
}
Latency Latency::NoTime() noexcept {
    return {Kind::none, nanoseconds(0)};
}
Latency Latency::Fixed(nanoseconds perTransfer) noexcept {
    return {Kind::fixedPerTransfer, perTransfer};
}

std::optional<int> ParseDevices(std::string_view text) {
    const auto value = ParseWhole(text);
    if (!value || *value > static_cast<std::uint64_t>(kMaxDevices)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<Latency> ParseLatency(std::string_view text) {
    if (text == "usb-high-speed") {
        return Latency::UsbHighSpeed();
    }
    if (text == "usb-full-speed") {
        return Latency::UsbFullSpeed();
    }
    if (text == "none") {
        return Latency::NoTime();
    }
    if (const auto perTransfer = ParseTime(text)) {
        return Latency::Fixed(*perTransfer);
    }
    return std::nullopt;
}

std::optional<Stall> ParseStall(std::string_view text) {
    constexpr std::string_view kEvery = "every:";
    constexpr std::string_view kFor = ",for:";
    const std::size_t comma = text.find(',');
    if (!text.starts_with(kEvery) || comma == std::string_view::npos ||
        text.substr(comma, kFor.size()) != kFor) {
        return std::nullopt;
    }
    const auto every = ParseTime(text.substr(kEvery.size(), comma - kEvery.size()));
    const auto length = ParseTime(text.substr(comma + kFor.size()));
    if (!every || !length || *length <= nanoseconds(0) || *length >= *every) {
        return std::nullopt;
    }
    return Stall{*every, *length};
}

std::optional<std::uint32_t> ParseDrift(std::string_view text) {
    constexpr std::string_view kUnit = "%/min";
    if (!text.ends_with(kUnit)) {
        return std::nullopt;
    }
    const auto percent = ParseWhole(text.substr(0, text.size() - kUnit.size()));
    if (!percent || *percent > kMaxDriftPercentPerMinute) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*percent);
}

std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string *badItem) {
    std::vector<Fault> faults;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::size_t at = item.find('@');
        std::optional<Fault> fault;
        if (at != std::string_view::npos) {
            const std::string_view name = item.substr(0, at);
            const auto call = ParseWhole(item.substr(at + 1));
            if (call && *call >= 1) {
                if (name == "unplug") {
                    fault = Fault{std::nullopt, *call};
                } else if (const auto operation = OperationFromName(name)) {
                    fault = Fault{operation, *call};
                }
            }
        }
        if (!fault) {
            if (badItem != nullptr) {
                *badItem = std::string(item);
            }
            return std::nullopt;
        }
        faults.push_back(*fault);
        if (comma == std::string_view::npos) {
            return faults;
        }
        start = comma + 1;
    }
}

std::optional<bool> ParseTrace(std::string_view text) {
    if (text == "0") {
        return false;
    }
    if (text == "1") {
        return true;
    }
    return std::nullopt;
}

SettingsReading ReadSettings(const EnvironmentLookup &lookup) {
    SettingsReading reading;
    const auto valueOf = [&lookup](const char *name) -> std::optional<std::string_view> {
        const char *value = lookup ? lookup(name) : nullptr;
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::string_view(value);
    };

    if (const auto text = valueOf("KORVAN_SIM_DEVICES")) {
        if (const auto devices = ParseDevices(*text)) {
            reading.settings.devices = *devices;
        } else {
            reading.messages.push_back(Message("KORVAN_SIM_DEVICES", *text, "",
                                               "a whole number of devices from 0 to 32",
                                               "1 device"));
        }
    }
    if (const auto text = valueOf("KORVAN_SIM_LATENCY")) {
        if (const auto latency = ParseLatency(*text)) {
            reading.settings.latency = *latency;
        } else {
            reading.messages.push_back(Message(
                "KORVAN_SIM_LATENCY", *text, "",
                "usb-high-speed, usb-full-speed, none, or a fixed time per transfer as a whole "
                "number followed by us or ms (such as 250us or 2ms, at most 10000ms)",
                "usb-high-speed"));
        }
    }
    if (const auto text = valueOf("KORVAN_SIM_STALL")) {
        if (const auto stall = ParseStall(*text)) {
            reading.settings.stall = *stall;
        } else {
            reading.messages.push_back(Message(
                "KORVAN_SIM_STALL", *text, "",
                "every:P,for:D, no blanks (the device does not respond for D at the start of "
                "every period P from the first call), P and D each a whole number followed by us "
                "or ms, D above 0 and below P, P at most 10000ms (such as every:16ms,for:2ms)",
                "no stall"));
        }
    }
    if (const auto text = valueOf("KORVAN_SIM_DRIFT")) {
        if (const auto drift = ParseDrift(*text)) {
            reading.settings.driftPercentPerMinute = *drift;
        } else {
            reading.messages.push_back(Message(
                "KORVAN_SIM_DRIFT", *text, "",
                "N%/min (each call takes longer by N% of its time per minute since the first "
                "call), N a whole number from 0 to 1000 (such as 5%/min)",
                "0%/min, no drift"));
        }
    }
    if (const auto text = valueOf("KORVAN_SIM_FAULT")) {
        std::string badItem;
        if (auto faults = ParseFaults(*text, &badItem)) {
            reading.settings.faults = std::move(*faults);
        } else {
            reading.messages.push_back(Message(
                "KORVAN_SIM_FAULT", *text,
                " (item \"" + platform::EscapedForTerminal(badItem) + "\")",
                "a comma-separated list (no blanks) of OPERATION@N (the N-th call of that "
                "operation fails) and unplug@N (the device vanishes from the N-th call of any "
                "operation on), N a whole number from 1, OPERATION one of " +
                    AllOperationNames(),
                "no faults"));
        }
    }
    if (const auto text = valueOf("KORVAN_SIM_TRACE")) {
        if (const auto trace = ParseTrace(*text)) {
            reading.settings.trace = *trace;
        } else {
            reading.messages.push_back(Message("KORVAN_SIM_TRACE", *text, "",
                                               "1 (trace every call) or 0 (no trace)",
                                               "0, no trace"));
        }
    }
    return reading;
}

} // namespace korvan_sim
