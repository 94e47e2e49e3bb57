#include "device/sim/library_file.h"

#include "platform/windows_api.h"

#include <windows.h>

namespace korvan_sim {

std::filesystem::path ThisLibraryFile() {
    // The module that holds this function's code, without holding it loaded.
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ThisLibraryFile), &module) == 0) {
        return {};
    }
    return platform::ModuleFile(module);
}

} // namespace korvan_sim
