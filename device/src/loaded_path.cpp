/*
 * Holds one path for the whole process: each record replaces the last, and before the first the
 * answer is nullopt.
 */
#include "device/src/loaded_path.h"
#include "device/library.h"

namespace device {

namespace {

std::optional<std::filesystem::path> loadedFile;

} // namespace

void detail::RecordLoadedDeviceLibrary(const std::filesystem::path &file) {
    loadedFile = file.empty() ? std::nullopt : std::optional(file);
}

std::optional<std::filesystem::path> LoadedDeviceLibraryPath() {
    return loadedFile;
}

} // namespace device
