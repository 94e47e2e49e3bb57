#pragma once

// Loading the device library at start.
//
// The programs do not link the device library: they load it when they
// start, so that a missing or incompatible library is reported in plain
// words instead of by the system's loader, and never surfaces in the middle
// of a run. Loading resolves every operation of device/korvan.h; the C
// functions of korvan.h that the tool calls then forward to the library.
//
// The search never includes the current folder. Linux: the program's run
// path (the tool's own lib/ostrel-speedtest folder), the folders of
// LD_LIBRARY_PATH (searched first) and the system's library folders.
// Windows: the program's folder, then the system folders.

#include "device/operations.h"
#include "platform/expected.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace device {

// The file the programs load: libkorvan.so.1, or korvan.dll on Windows.
extern const char *const kLibraryFile;

class DeviceLibrary;

// Loads the device library, kLibraryFile found through the search above,
// checks that it exports all the operations and makes it the one the
// operations call: the library, or the problem as text for the user,
// naming the file and what is missing (UTF-8, lines separated by "\n"; the
// names and the system's words in it escaped as
// platform::EscapedForTerminal does, so that "\n" only ever ends a line);
// the operations then stay unusable. Call once, before the first
// operation.
platform::Expected<DeviceLibrary> LoadDeviceLibrary();

// The same for another file: a name found through the same search, or a
// path.
platform::Expected<DeviceLibrary> LoadDeviceLibraryFrom(const std::string &file);

// A device library that loaded with every operation. It stays loaded for
// the rest of the process; this holds where its operations are, so that
// two libraries can be loaded at start and take turns between runs.
class DeviceLibrary {
public:
    // The file it was loaded from, with its folder; empty when the system
    // cannot tell.
    const std::filesystem::path &File() const { return file_; }

private:
    friend platform::Expected<DeviceLibrary> OpenDeviceLibrary(const std::string &file);
    friend void UseDeviceLibrary(const DeviceLibrary &library);

    using ExportedFunction = void (*)();
    std::filesystem::path file_;
    std::array<ExportedFunction, kOperationCount> operations_{};
};

// Loads a library as LoadDeviceLibraryFrom does, without making it the
// one the operations call.
platform::Expected<DeviceLibrary> OpenDeviceLibrary(const std::string &file);

// Makes the functions of korvan.h call `library` from now on. Only between
// calls: never while an operation is under way on another thread.
void UseDeviceLibrary(const DeviceLibrary &library);

// The file the device library in use was loaded from, with its folder,
// once a load above has succeeded (the last one used); nothing before, and
// nothing in a program that links an implementation of the operations
// instead of loading one. Its own target, device_loaded_path, so that code
// which only reports the library can ask without taking in the loader.
std::optional<std::filesystem::path> LoadedDeviceLibraryPath();

} // namespace device
