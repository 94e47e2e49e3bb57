// The name of the simulator's settings file, on its own so that code which
// reports a run (report/) can look for it beside a library without taking
// in the simulator.
#pragma once

#include <string_view>

namespace korvan_sim {

// Looked for in the folder of the library file, read before the
// environment.
inline constexpr std::string_view kSettingsFileName = "korvan-sim.ini";

} // namespace korvan_sim
