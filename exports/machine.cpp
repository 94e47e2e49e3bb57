#include "exports/machine.h"

#include "device/library.h"
#include "platform/paths.h"

namespace exports {

std::optional<std::filesystem::path> LoadedDeviceLibrary() {
    // The loader's search may give a path through "..": the run path
    // relative to the program.
    const std::optional<std::filesystem::path> file = device::LoadedDeviceLibraryPath();
    if (!file) {
        return std::nullopt;
    }
    return file->lexically_normal();
}

std::filesystem::path ShippedDeviceLibrary() {
    // The build says where the programs find the simulator they ship with.
    return platform::ProgramFile().parent_path() / OSTREL_SHIPPED_DEVICE_LIBRARY_DIR /
           OSTREL_DEVICE_LIBRARY_NAME;
}

bool IsShippedDeviceLibrary(const std::filesystem::path &file) {
    std::error_code error;
    return std::filesystem::equivalent(file, ShippedDeviceLibrary(), error);
}

} // namespace exports
