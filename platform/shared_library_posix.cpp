#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The folders that the system's loader searches for the program's own
// libraries, in its order: LD_LIBRARY_PATH, the program's run path, the
// system's library folders (those that do not exist left out).
std::vector<std::string> ProgramSearchFolders() {
    void *program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) {
        return {};
    }
    const auto storage = std::make_unique<std::byte[]>(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(storage.get());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) {
        return {};
    }
    std::vector<std::string> folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        folders.emplace_back(info->dls_serpath[i].dls_name);
    }
    return folders;
}

// Every symbol the library needs is bound now, so a library that cannot
// work fails here and not at its first call.
void *Open(const std::string &path, std::string &error) {
    // The loader would wait on a FIFO for a writer that never comes.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = path + ": not a regular file";
        return nullptr;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
    return handle;
}

} // namespace

// A bare name is looked for in the program's own search folders, one by
// one, rather than by dlopen itself: dlopen searches the run path of the
// object that calls it, which is not the program when a sanitizer's
// runtime stands between them. The first folder that holds the file decides.
SharedLibrary::SharedLibrary(const std::string &file, std::string &error) {
    if (!IsSearchedFor(file)) {
        handle_ = Open(file, error);
        return;
    }
    for (const std::string &folder : ProgramSearchFolders()) {
        const std::string path = folder + "/" + file;
        if (access(path.c_str(), F_OK) == 0) {
            handle_ = Open(path, error);
            return;
        }
    }
    error = file + ": no file of that name in the folders searched";
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

SharedLibrary::ExportedFunction SharedLibrary::Find(const char *name) const {
    void *address = dlsym(handle_, name);
    ExportedFunction function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

std::filesystem::path SharedLibrary::Path() const {
    const link_map *map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return {};
    }
    return map->l_name;
}

bool SharedLibrary::IsSearchedFor(const std::string &file) {
    return file.find('/') == std::string::npos;
}

std::string SharedLibrary::SearchedFolders() {
    const std::vector<std::string> folders = ProgramSearchFolders();
    if (folders.empty()) {
        return "The folders searched are unknown.";
    }
    std::string text = "Folders searched:";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += folders[i];
    }
    return text + ".";
}

} // namespace platform
