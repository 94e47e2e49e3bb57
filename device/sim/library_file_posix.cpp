#include "device/sim/library_file.h"

#include <dlfcn.h>

namespace korvan_sim {

std::filesystem::path ThisLibraryFile() {
    // The loader knows which of its objects holds this function's code.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&ThisLibraryFile), &info) == 0 ||
        info.dli_fname == nullptr || *info.dli_fname == '\0') {
        return {};
    }
    // A library opened by a relative path keeps that path: it was taken
    // from the current folder when the library was loaded.
    std::error_code error;
    return std::filesystem::absolute(info.dli_fname, error);
}

} // namespace korvan_sim
