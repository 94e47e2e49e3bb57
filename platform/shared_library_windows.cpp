#include "platform/shared_library.h"

#include "platform/paths.h"
#include "platform/windows_api.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

SharedLibrary::SharedLibrary(const std::string &file, std::string &error) {
    // The program's folder and the system folders; never the current
    // folder or PATH.
    handle_ =
        LoadLibraryExW(Widen(file).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle_ == nullptr) {
        const DWORD code = GetLastError();
        error = SystemMessage(code) + " (error " + std::to_string(code) + ")";
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

SharedLibrary::ExportedFunction SharedLibrary::Find(const char *name) const {
    // void (*)() is the type that any function pointer converts to and back.
    return reinterpret_cast<ExportedFunction>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::filesystem::path SharedLibrary::Path() const {
    return ModuleFile(handle_);
}

bool SharedLibrary::IsSearchedFor(const std::string &file) {
    return file.find_first_of("\\/") == std::string::npos;
}

std::string SharedLibrary::SearchedFolders() {
    return "Folders searched: " + PathText(ProgramFile().parent_path()) +
           " (the program's folder) and the Windows system folders.";
}

} // namespace platform
