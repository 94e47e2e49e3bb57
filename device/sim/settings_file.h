// The simulator's settings file, on its own so that code which reports a
// run (report/) can tell which file the simulator reads without taking in
// the simulator.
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
