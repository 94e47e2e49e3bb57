/*
 * Opens a library through the Windows loader, finds its exports and tells which file it came from.
 * Text is UTF-8 for the callers and UTF-16 at the system calls that take or give paths and
 * messages, with Wide and Utf8 converting between them. The module handle links the methods: the
 * constructor sets it, Find and Path use it, and the destructor frees it unless KeepLoaded has
 * cleared it.
 */
#include "device/src/shared_library.h"

#include <windows.h>

#include <string_view>

namespace device::detail {

namespace {

std::wstring Wide(std::string_view text) {
    // This first call only measures. The length is passed explicitly, so no terminating null is
    // counted, and empty text gives an empty string.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf8(std::wstring_view text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

// The system's text for an error code, without its line break.
std::string ErrorText(DWORD code) {
    wchar_t *buffer = nullptr;
    // The system allocates the buffer, so the call takes the pointer's address and LocalFree must
    // release the memory. Inserts are ignored because no arguments are supplied for placeholders
    // such as %1.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(buffer, length) : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return Utf8(text) + " (error " + std::to_string(code) + ")";
}

std::wstring ModuleFile(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"";
        }
        // A complete path leaves room for its null, so a length equal to the size means it was cut
        // short; the buffer then doubles, 260 to 520, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

SharedLibrary::SharedLibrary(const std::string &file, std::string &error) {
    // The program's folder and the system folders; never the current
    // folder or PATH.
    handle_ =
        LoadLibraryExW(Wide(file).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (handle_ == nullptr) {
        error = ErrorText(GetLastError());
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

ExportedFunction SharedLibrary::Find(const char *name) const {
    // void (*)() is the type that any function pointer converts to and back.
    return reinterpret_cast<ExportedFunction>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string SharedLibrary::Path() const {
    // Must run before KeepLoaded: with a null handle, ModuleFile gives the program's own file
    // instead.
    const std::wstring path = ModuleFile(static_cast<HMODULE>(handle_));
    return path.empty() ? "(unknown file)" : Utf8(path);
}

std::string SearchedFolders() {
    std::wstring folder = ModuleFile(nullptr);
    const std::size_t separator = folder.find_last_of(L"\\/");
    // Drops the file name and the separator before it: C:\tools\run.exe becomes C:\tools.
    folder.resize(separator == std::wstring::npos ? 0 : separator);
    return "Folders searched: " + Utf8(folder) +
           " (the program's folder) and the Windows system folders.";
}

} // namespace device::detail
