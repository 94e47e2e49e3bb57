#include "cli/libraries.h"

#include "cli/output.h"
#include "cli/run_order.h"
#include "exports/machine.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/quoted.h"

#include <filesystem>
#include <utility>

namespace cli {

namespace {

// A library file the user named, as the loader takes a path: a relative
// one from the current folder, never searched for.
std::string LibraryPath(const std::string &given) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(given), error);
    return error ? given : platform::PathText(path);
}

std::string SideText(const exports::LibraryUsed &library) {
    return library.side.empty() ? "" : " (" + library.side + ")";
}

} // namespace

platform::Expected<Libraries> LoadLibraries(const Options &options) {
    std::vector<std::string> files = {options.library ? LibraryPath(*options.library)
                                                      : std::string(device::kLibraryFile)};
    if (options.against) {
        files.push_back(LibraryPath(*options.against));
    }
    Libraries libraries;
    for (const std::string &file : files) {
        platform::Expected<device::DeviceLibrary> opened = device::OpenDeviceLibrary(file);
        if (!opened) {
            return opened.Error();
        }
        libraries.loaded.push_back(*std::move(opened));
    }
    device::UseDeviceLibrary(libraries.loaded.front());
    for (std::size_t index = 0; index < libraries.loaded.size(); ++index) {
        const std::string side =
            options.against ? std::string(SideName(static_cast<LibrarySide>(index))) : "";
        const std::filesystem::path &file = libraries.loaded[index].File();
        // The identities (a hash of each file) are read only for the files
        // that record them, not at every start.
        exports::LibraryUsed used;
        if (options.outputs.AnyFile()) {
            used = exports::LibraryAsLoaded(side, file);
        } else {
            used.side = side;
            used.identity.path = file.lexically_normal();
        }
        libraries.used.push_back(std::move(used));
    }
    return libraries;
}

void SayWhatTheLibrariesAre(const Libraries &libraries) {
    // The runs' figures are the loaded library's: one that is not the
    // library installed with the program (LD_LIBRARY_PATH, a copy beside
    // the program) is said, so that no one reads its figures as the
    // simulator's.
    for (const exports::LibraryUsed &library : libraries.used) {
        const std::filesystem::path &file = library.identity.path;
        if (!file.empty() && !exports::IsShippedDeviceLibrary(file)) {
            Say("running on the device library " + platform::Quoted(platform::PathText(file)) +
                SideText(library) + ", not the one installed with this program");
        }
    }
    // B that is A's own file (a link; a copy by another name is not) is
    // loaded once: the runs would compare the library with itself.
    const std::vector<exports::LibraryUsed> &used = libraries.used;
    if (used.size() == 2 &&
        platform::AreTheSameFile(used[0].identity.path, used[1].identity.path)) {
        Say("--against " + platform::Quoted(platform::PathText(used[1].identity.path)) +
            " is the same file as the library A: the runs compare it with itself");
    }
}

void SayWhenChangedDuringTheRuns(const Libraries &libraries) {
    for (const exports::LibraryUsed &library : libraries.used) {
        // Only an identity read at load can have changed.
        if (!library.identity.sha256.empty() && exports::ChangedSinceLoaded(library)) {
            Say("the device library " +
                platform::Quoted(platform::PathText(library.identity.path)) + SideText(library) +
                " changed during the runs; the exports name the file as it was loaded");
        }
    }
}

std::string LibraryText(const device::DeviceLibrary &library) {
    return platform::PathText(library.File().lexically_normal());
}

} // namespace cli
