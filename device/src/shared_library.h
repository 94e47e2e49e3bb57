#pragma once

// Opening a shared library and finding its exports: one file per platform.

#include <string>

namespace device::detail {

// An exported function, to be cast to its real type.
using ExportedFunction = void (*)();

class SharedLibrary {
public:
    // Opens the file, found through the platform's search (device/library.h)
    // or at its path; on failure, `error` holds the system's reason.
    SharedLibrary(const std::string &file, std::string &error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // The export of that name, or null.
    ExportedFunction Find(const char *name) const;
    // The file that was opened, with its folder.
    std::string Path() const;
    // Keeps the library loaded for the rest of the process.
    void KeepLoaded() { handle_ = nullptr; }

private:
    void *handle_ = nullptr;
};

// Where the library was looked for, as a sentence for the user.
std::string SearchedFolders();

} // namespace device::detail
