#pragma once

#include <filesystem>

namespace device::detail {

// Notes the file of the library just loaded, for LoadedDeviceLibraryPath;
// an empty path (the system could not tell) notes nothing.
void RecordLoadedDeviceLibrary(const std::filesystem::path &file);

} // namespace device::detail
