// The names by which the simulated device library that ships (device/sim)
// takes its settings: beside the device interface, so that what reports a
// run can tell which file and variables the simulator reads without taking
// in the simulator.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan_sim {

// Looked for in the folder of the library file, read before the
// environment.
inline constexpr std::string_view kSettingsFileName = "korvan-sim.ini";

// A larger file is not used (one message says so).
inline constexpr std::size_t kMaxSettingsFileBytes = 65536; // 64 KiB

// Every variable of its settings starts with this.
inline constexpr std::string_view kVariablePrefix = "KORVAN_SIM_";

// "1": the trace of every call goes to standard error.
inline constexpr const char *kTraceVariable = "KORVAN_SIM_TRACE";

} // namespace korvan_sim
