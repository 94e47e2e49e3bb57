// The file this copy of the simulated library was loaded from: each copy
// reads the settings file in its own folder. One file per platform.
#pragma once

#include <filesystem>

namespace korvan_sim {

// The library's file with its folder, as the system's loader opened it
// (links not followed); empty when the system cannot tell.
std::filesystem::path ThisLibraryFile();

} // namespace korvan_sim
