#pragma once

#include <filesystem>

namespace device::detail {

// Notes the file of the library now in use, for LoadedDeviceLibraryPath;
// an empty path (the system could not tell) leaves it unknown.
void RecordLoadedDeviceLibrary(const std::filesystem::path &file);

} // namespace device::detail
