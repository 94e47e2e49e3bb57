// The simulator's settings (number of devices, bus timing, periodic stall,
// slow drift, injected faults, trace) and how they are read from the
// settings file beside the library and from the environment, with the
// message for an invalid value.
#pragma once

#include "device/sim/operation.h"
#include "device/simulator_settings_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan_sim {

// How long each USB control transfer takes.
struct Latency {
    enum class Kind : std::uint8_t {
        busFrames,        // completes at the first frame boundary after the processing time
        fixedPerTransfer, // takes exactly `period`, whatever the operation
        none,             // takes no time
    };
    Kind kind = Kind::busFrames;
    // The frame period (busFrames) or the time per transfer (fixedPerTransfer).
    std::chrono::nanoseconds period{0};

    static Latency UsbHighSpeed() noexcept; // 125 us microframes
    static Latency UsbFullSpeed() noexcept; // 1 ms frames
    static Latency NoTime() noexcept;
    static Latency Fixed(std::chrono::nanoseconds perTransfer) noexcept;

    bool operator==(const Latency &) const = default;
};

// Windows in which the device does not respond: [k*every, k*every + length)
// from the library's first call, k = 0, 1, ... A transfer that would
// complete inside one completes at its end instead.
struct Stall {
    std::chrono::nanoseconds every{0}; // 0: no stall
    std::chrono::nanoseconds length{0};

    bool operator==(const Stall &) const = default;
};

// One entry of KORVAN_SIM_FAULT.
struct Fault {
    // The operation whose call fails; empty for `unplug`.
    std::optional<Operation> operation;
    // The 1-based call number: of that operation, or (unplug) of any operation.
    std::uint64_t call = 0;

    bool operator==(const Fault &) const = default;
};

inline constexpr int kDefaultDevices = 1;
inline constexpr int kMaxDevices = 32; // indices 0 to 31
inline constexpr std::uint32_t kMaxDriftPercentPerMinute = 1000;

struct Settings {
    int devices = kDefaultDevices;
    Latency latency = Latency::UsbHighSpeed();
    Stall stall;
    // Each call takes longer by this percentage of its transfers' time per
    // minute since the library was loaded.
    std::uint32_t driftPercentPerMinute = 0;
    std::vector<Fault> faults;
    bool trace = false;
};

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char *(const char *name)>;

struct SettingsReading {
    Settings settings;
    // One message per invalid variable, for standard error (no newline).
    std::vector<std::string> messages;
};

// Reads KORVAN_SIM_DEVICES, KORVAN_SIM_LATENCY, KORVAN_SIM_STALL,
// KORVAN_SIM_DRIFT, KORVAN_SIM_FAULT and KORVAN_SIM_TRACE. A variable that is
// not set or empty takes its default; an invalid one takes its default and
// gets a message naming the variable, the value, the accepted forms and the
// default used.
SettingsReading ReadSettings(const EnvironmentLookup &lookup);

// A settings file's text, and its path (UTF-8) for messages.
struct SettingsFile {
    std::string name;
    std::string text;
};

// The settings from the file's lines (NAME=value, NAME one of the variables
// above) and from the environment: a variable set in the environment (not
// empty) takes the place of the file's line for that name. An invalid value
// of the file gets the environment's message, after the file's name and
// line. A line that is not NAME=value, names no variable, or names one a
// second time gets a message and is ignored. Messages come in line order,
// then in the order of the variables above.
SettingsReading ReadSettings(const SettingsFile &file, const EnvironmentLookup &lookup);

// ReadSettings with the file kSettingsFileName in `folder`, if there is one.
// A missing file is no message; one that is not a regular file, is larger
// than kMaxSettingsFileBytes or cannot be read is one message and not used.
// An empty folder stands for no folder: never the current one.
SettingsReading ReadSettingsBeside(const std::filesystem::path &folder,
                                   const EnvironmentLookup &lookup);

// The parsers of the single values; empty when the text is not valid.
std::optional<int> ParseDevices(std::string_view text);
std::optional<Latency> ParseLatency(std::string_view text);
std::optional<Stall> ParseStall(std::string_view text);
std::optional<std::uint32_t> ParseDrift(std::string_view text);
// `badItem`, when given, receives the first item that is not valid.
std::optional<std::vector<Fault>> ParseFaults(std::string_view text,
                                              std::string *badItem = nullptr);
std::optional<bool> ParseTrace(std::string_view text);

} // namespace korvan_sim
