// The simulated device library's settings file, as the library that ships
// reads it (device/sim): beside the device interface, so that what reports
// a run can tell which file the simulator reads without taking in the
// simulator.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan_sim {

// Looked for in the folder of the library file, read before the
// environment.
inline constexpr std::string_view kSettingsFileName = "korvan-sim.ini";

// A larger file is not used (one message says so).
inline constexpr std::size_t kMaxSettingsFileBytes = 65536; // 64 KiB

} // namespace korvan_sim
