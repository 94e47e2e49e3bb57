#include "device/src/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace device::detail {

SharedLibrary::SharedLibrary(const std::string &file, std::string &error) {
    // Every symbol the library needs is bound now, so a library that cannot
    // work fails here and not at its first call.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

ExportedFunction SharedLibrary::Find(const char *name) const {
    void *address = dlsym(handle_, name);
    ExportedFunction function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

std::string SharedLibrary::Path() const {
    const link_map *map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name[0] == '\0') {
        return "(unknown file)";
    }
    return map->l_name;
}

// The loader's own list: the folders of LD_LIBRARY_PATH, the program's run
// path and the system's library folders, leaving out those that do not
// exist.
std::string SearchedFolders() {
    void *program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) {
        return "The folders searched are unknown.";
    }
    const auto storage = std::make_unique<std::byte[]>(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(storage.get());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) {
        return "The folders searched are unknown.";
    }
    std::string text = "Folders searched:";
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        text += i == 0 ? " " : ", ";
        text += info->dls_serpath[i].dls_name;
    }
    return text + ".";
}

} // namespace device::detail
