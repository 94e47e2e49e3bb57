#pragma once

// Opening a shared library and finding its exports: one file per platform.
//
// A bare file name is searched for as the program's own libraries are, and
// never in the current folder. Linux: the folders of LD_LIBRARY_PATH, the
// program's run path, then the system's library folders. Windows: the
// program's folder, then the system folders. A name with a folder is opened
// at that path, if it is a file: a FIFO or a device there is refused, not
// waited on.

#include <filesystem>
#include <string>

namespace platform {

class SharedLibrary {
public:
    // An exported function, to be cast to its real type.
    using ExportedFunction = void (*)();

    // Opens the file; on failure, `error` holds the system's reason (UTF-8).
    SharedLibrary(const std::string &file, std::string &error);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // The export of that name, or null.
    ExportedFunction Find(const char *name) const;
    // The file that was opened, with its folder; empty when the system
    // cannot tell.
    std::filesystem::path Path() const;
    // Keeps the library loaded for the rest of the process; this object
    // then holds nothing.
    void KeepLoaded() { handle_ = nullptr; }

    // Where a bare name is looked for, as a sentence for the user.
    static std::string SearchedFolders();
    // Whether `file` is a bare name, looked for there, rather than a path.
    static bool IsSearchedFor(const std::string &file);

private:
    void *handle_ = nullptr;
};

} // namespace platform
