#pragma once

// Finding the operations in an opened device library: the loader's step
// between opening the file and taking the library, apart so that tests can
// run it with either naming of exports.

#include "device/operations.h"
#include "platform/shared_library.h"

#include <array>
#include <optional>
#include <string>

namespace device::detail {

// The operations in the order of the list, each as the library's export,
// cast back to its type where it is called.
using Operations = std::array<platform::SharedLibrary::ExportedFunction, kOperationCount>;

struct ResolvedOperations {
    Operations operations{};
    // What the library lacks, as text for the user naming its file;
    // nothing when every operation was found.
    std::optional<std::string> problem;
};

// Looks up each operation under the names that `naming` gives it, in their
// order. A missing operation is named in the problem, with the names tried
// for it when there were more than its own.
ResolvedOperations ResolveOperations(const platform::SharedLibrary &library, ExportNaming naming);

} // namespace device::detail
