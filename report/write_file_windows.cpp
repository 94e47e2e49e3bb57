/*
 * Replaces a file through the Win32 API: a part file is created in the target's folder, filled,
 * flushed, closed and then moved over the target. If a write, flush or move fails, the part file
 * is deleted and Fail throws WriteError with the system's text. Errors travel through
 * GetLastError, so the code is saved before the cleanup calls, which may overwrite it.
 */
#include "report/write_file.h"

#include <windows.h>

#include <string>

namespace report {

namespace {

std::string SystemReason(DWORD code) {
    char *text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence
    // the cast; LocalFree releases it and accepts the null left by a failure.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", fit to end the error text.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

[[noreturn]] void Fail(const std::filesystem::path &path, const std::string &reason) {
    throw WriteError("cannot write '" + path.string() + "': " + reason);
}

// A new file beside `path`, created here and by no one else.
HANDLE CreateBeside(const std::filesystem::path &path, std::filesystem::path &created) {
    static unsigned sequence = 0;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        created =
            folder / (path.filename().wstring() + L".part-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(sequence++));
        // CREATE_NEW fails where the name exists, and share mode 0 keeps others from opening the
        // file while it is written.
        const HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view contents) {
    while (!contents.empty()) {
        // WriteFile takes a 32-bit length, so larger contents go in pieces: 0x18000000 bytes are
        // written as 0x10000000 and then 0x08000000.
        const DWORD chunk =
            contents.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(contents.size());
        DWORD written = 0;
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr)) {
            return false;
        }
        contents.remove_prefix(written);
    }
    return true;
}

} // namespace

void WriteFileAtomically(const std::filesystem::path &path, std::string_view contents) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        Fail(path, "is a folder");
    }
    std::filesystem::path part;
    const HANDLE file = CreateBeside(path, part);
    if (file == INVALID_HANDLE_VALUE) {
        Fail(path, SystemReason(GetLastError()));
    }
    const bool written = WriteAll(file, contents) && FlushFileBuffers(file);
    const DWORD writeError = GetLastError();
    // Has to come before the delete or the move, since the handle shares no access and would block
    // both.
    CloseHandle(file);
    if (!written) {
        DeleteFileW(part.c_str());
        Fail(path, SystemReason(writeError));
    }
    // Without REPLACE_EXISTING an existing target would make the move fail; WRITE_THROUGH holds
    // the return until the move is on disk.
    if (!MoveFileExW(part.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        DeleteFileW(part.c_str());
        Fail(path, SystemReason(moveError));
    }
}

} // namespace report
