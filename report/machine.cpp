#include "report/machine.h"

#include "device/library.h"

namespace report {

std::optional<std::filesystem::path> LoadedDeviceLibrary() {
    // The loader's search may give a path through "..": the run path
    // relative to the program.
    const std::optional<std::filesystem::path> file = device::LoadedDeviceLibraryPath();
    if (!file) {
        return std::nullopt;
    }
    return file->lexically_normal();
}

} // namespace report
