// The operations of device/korvan.h as the programs call them: each
// forwards through a table that LoadDeviceLibrary fills from the library
// it loaded. A forwarder is a single indirect jump, the same cost as a call
// into a linked library, so the timed loops do not change.
#include "device/library.h"

#include "device/korvan.h"
#include "device/operations.h"
#include "device/src/loaded_path.h"
#include "device/src/resolve_operations.h"
#include "platform/paths.h"
#include "platform/shared_library.h"
#include "platform/terminal.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace device {

namespace {

// Where the operation of that name stands in the list; a name that is not
// there does not compile where the position is a constant.
constexpr std::size_t PositionOf(std::string_view name) {
    for (std::size_t position = 0; position < kOperationCount; ++position) {
        if (kOperationNames[position] == name) {
            return position;
        }
    }
    throw std::logic_error("not an operation of the list");
}

// Filled once, at start; read by the forwarders below.
detail::Operations loaded{};

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

// A missing operation as the user is told of it: its name, and the names
// looked for when there were others (decorated ones).
std::string MissingOperationText(const std::vector<std::string> &namesTried) {
    if (namesTried.size() == 1) {
        return namesTried.front();
    }
    return namesTried.front() + " (tried " + Joined(namesTried) + ")";
}

} // namespace

detail::ResolvedOperations detail::ResolveOperations(const platform::SharedLibrary &library,
                                                     ExportNaming naming) {
    ResolvedOperations resolved;
    std::vector<std::string> missing;
    for (std::size_t position = 0; position < kOperationCount; ++position) {
        const std::vector<std::string> names =
            ExportNames(kOperationNames[position], kOperationStackBytes[position], naming);
        for (const std::string &name : names) {
            resolved.operations[position] = library.Find(name.c_str());
            if (resolved.operations[position] != nullptr) {
                break;
            }
        }
        if (resolved.operations[position] == nullptr) {
            missing.push_back(MissingOperationText(names));
        }
    }
    if (!missing.empty()) {
        const std::filesystem::path path = library.Path();
        resolved.problem = "The device library " +
                           (path.empty() ? "(unknown file)"
                                         : platform::EscapedForTerminal(platform::PathText(path))) +
                           " lacks " + std::to_string(missing.size()) + " of the " +
                           std::to_string(kOperationCount) +
                           " operations that the tool calls: " + Joined(missing) + ".";
    }
    return resolved;
}

#if defined(_WIN32)
const char *const kLibraryFile = "korvan.dll";
#else
const char *const kLibraryFile = "libkorvan.so.1";
#endif

platform::Expected<DeviceLibrary> LoadDeviceLibrary() {
    return LoadDeviceLibraryFrom(kLibraryFile);
}

platform::Expected<DeviceLibrary> LoadDeviceLibraryFrom(const std::string &file) {
    platform::Expected<DeviceLibrary> opened = OpenDeviceLibrary(file);
    if (opened) {
        UseDeviceLibrary(*opened);
    }
    return opened;
}

platform::Expected<DeviceLibrary> OpenDeviceLibrary(const std::string &file) {
    std::string error;
    platform::SharedLibrary library(file, error);
    if (!library.IsOpen()) {
        // A path names its file: no folder was searched. The names come
        // from the user and the environment: escaped, none can break or
        // forge a line.
        using platform::EscapedForTerminal;
        return platform::Problem{
            "The device library " + EscapedForTerminal(file) + " could not be loaded.\n" +
            EscapedForTerminal(error) +
            (platform::SharedLibrary::IsSearchedFor(file)
                 ? "\n" + EscapedForTerminal(platform::SharedLibrary::SearchedFolders())
                 : "")};
    }
    const std::filesystem::path path = library.Path();
    const detail::ResolvedOperations resolved = detail::ResolveOperations(library, kExportNaming);
    if (resolved.problem) {
        return platform::Problem{*resolved.problem};
    }
    library.KeepLoaded();
    DeviceLibrary opened;
    opened.file_ = path;
    opened.operations_ = resolved.operations;
    return opened;
}

void UseDeviceLibrary(const DeviceLibrary &library) {
    loaded = library.operations_;
    detail::RecordLoadedDeviceLibrary(library.file_);
}

} // namespace device

using device::loaded;

extern "C" {

// (The parameters and arguments are parenthesised lists already.)
#define KORVAN_FORWARD(result, name, parameters, arguments)                                        \
    result KORVAN_CALL name parameters {                                                           \
        constexpr std::size_t position = device::PositionOf(#name);                                \
        /* NOLINTNEXTLINE(bugprone-macro-parentheses) */                                           \
        return reinterpret_cast<decltype(&::name)>(loaded[position]) arguments;                    \
    }
KORVAN_OPERATIONS(KORVAN_FORWARD)
#undef KORVAN_FORWARD

} // extern "C"
