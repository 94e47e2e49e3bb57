// The operations of device/korvan.h as the programs call them: each
// forwards through a table that LoadDeviceLibrary fills from the library
// it loaded. A forwarder is a single indirect jump, the same cost as a call
// into a linked library, so the timed loops do not change.
#include "device/library.h"

#include "device/korvan.h"
#include "device/operations.h"
#include "device/src/loaded_path.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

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

// The operations in the order of the list, each as the library's export
// of its name, cast back to its type where it is called.
using Operations = std::array<platform::SharedLibrary::ExportedFunction, kOperationCount>;
static_assert(std::is_same_v<platform::SharedLibrary::ExportedFunction, void (*)()>);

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
Operations loaded{};

// Finds the operations of a library, noting the names it lacks.
Operations ResolveAll(const platform::SharedLibrary &library, std::vector<std::string> &missing) {
    Operations operations{};
    for (std::size_t position = 0; position < kOperationCount; ++position) {
        const std::string name(kOperationNames[position]);
        operations[position] = library.Find(name.c_str());
        if (operations[position] == nullptr) {
            missing.push_back(name);
        }
    }
    return operations;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

} // namespace

#if defined(_WIN32)
const char *const kLibraryFile = "korvan.dll";
#else
const char *const kLibraryFile = "libkorvan.so.1";
#endif

std::optional<std::string> LoadDeviceLibrary() {
    return LoadDeviceLibraryFrom(kLibraryFile);
}

std::optional<std::string> LoadDeviceLibraryFrom(const std::string &file) {
    auto opened = OpenDeviceLibrary(file);
    if (auto *problem = std::get_if<std::string>(&opened)) {
        return std::move(*problem);
    }
    UseDeviceLibrary(std::get<DeviceLibrary>(opened));
    return std::nullopt;
}

std::variant<DeviceLibrary, std::string> OpenDeviceLibrary(const std::string &file) {
    std::string error;
    platform::SharedLibrary library(file, error);
    if (!library.IsOpen()) {
        return "The device library " + file + " could not be loaded.\n" + error + "\n" +
               platform::SharedLibrary::SearchedFolders();
    }
    const std::filesystem::path path = library.Path();
    std::vector<std::string> missing;
    const Operations operations = ResolveAll(library, missing);
    if (!missing.empty()) {
        return "The device library " +
               (path.empty() ? "(unknown file)" : platform::PathText(path)) + " lacks " +
               std::to_string(missing.size()) + " of the " + std::to_string(kOperationCount) +
               " operations that the tool calls: " + Joined(missing) + ".";
    }
    library.KeepLoaded();
    DeviceLibrary opened;
    opened.file_ = path;
    opened.operations_ = operations;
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
