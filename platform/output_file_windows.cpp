#include "platform/output_file.h"

#include "platform/interruption.h"
#include "platform/quoted.h"
#include "platform/windows_api.h"

#include <windows.h>

#include <string>
#include <utility>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The system's words, without the full stop they end with: the reason
// ends a sentence of ours.
std::string SystemReason(DWORD code) {
    std::string reason = platform::SystemMessage(code);
    if (reason.empty()) {
        return "error " + std::to_string(code);
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

[[noreturn]] void Fail(const fs::path &path, const std::string &reason) {
    throw WriteError("cannot write " + platform::Quoted(path.string()) + ": " + reason);
}

fs::path FolderOf(const fs::path &file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// What is at `path` when it exists and is not a file on disk (a device
// such as NUL or CON, a named pipe): such a target is written into.
bool IsDeviceOrPipe(const fs::path &path) {
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type != FILE_TYPE_DISK;
}

bool WriteAll(HANDLE file, std::string_view contents) {
    while (!contents.empty()) {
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

// A new file beside `target`, created here and by no one else; its name
// is short, so that any name the folder allows can be replaced. Shared for
// deletion alone: an interruption removes it while it is open.
HANDLE CreateBeside(const fs::path &target, fs::path &created) {
    static unsigned sequence = 0;
    const fs::path folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = folder / (L".ostrel-" + std::to_wstring(GetCurrentProcessId() % 100000) + L"-" +
                            std::to_wstring(sequence++));
        const HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

} // namespace

// An open output: its handle and, for a file that replaces the one at the
// path, the new file's name beside it. Closing it without Commit removes
// the new file.
class PlatformOutput final : public OutputFile::Open {
public:
    PlatformOutput(fs::path path, HANDLE handle, bool ownsHandle)
        : path_(std::move(path)), handle_(handle), ownsHandle_(ownsHandle) {}
    PlatformOutput(const PlatformOutput &) = delete;
    PlatformOutput &operator=(const PlatformOutput &) = delete;
    ~PlatformOutput() override {
        if (ownsHandle_ && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        if (!part_.empty()) {
            const platform::InterruptionsHeld held;
            DeleteFileW(part_.c_str());
            removal_.Release();
        }
    }

    // What `path` is opened as (see OutputFile).
    static std::unique_ptr<PlatformOutput> OpenFor(const fs::path &path) {
        if (NamesStandardOutput(path)) {
            // Through the handle, not the C runtime's text mode: a picture
            // goes out byte for byte.
            return std::make_unique<PlatformOutput>(path, GetStdHandle(STD_OUTPUT_HANDLE), false);
        }
        std::error_code ignored;
        if (fs::is_directory(path, ignored)) {
            Fail(path, "is a folder");
        }
        if (IsDeviceOrPipe(path)) {
            return Into(path);
        }
        const fs::path target = FollowLinks(path);
        if (const DWORD attributes = GetFileAttributesW(target.c_str());
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            Fail(path, "is read-only; make it writable or choose another name");
        }
        return Beside(path, target);
    }

    void Write(std::string_view piece) override {
        if (!WriteAll(handle_, piece)) {
            FailWith(GetLastError());
        }
    }

    // An existing file is replaced by ReplaceFileW, which keeps its
    // attributes and security settings.
    void Commit() override {
        if (part_.empty()) {
            if (ownsHandle_) {
                CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
            }
            return;
        }
        if (!FlushFileBuffers(handle_)) {
            FailWith(GetLastError());
        }
        CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
        const platform::InterruptionsHeld held; // moved and deregistered as one step
        std::error_code error;
        const bool replaced =
            fs::exists(target_, error)
                ? ReplaceFileW(target_.c_str(), part_.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                : MoveFileExW(part_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!replaced) {
            FailWith(GetLastError());
        }
        part_.clear();
        removal_.Release();
    }

private:
    // A device or named pipe: written into.
    static std::unique_ptr<PlatformOutput> Into(const fs::path &path) {
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Fail(path, SystemReason(GetLastError()));
        }
        return std::make_unique<PlatformOutput>(path, file, true);
    }

    // A file on disk, or none: a new file beside `target`, moved over it
    // by Commit. Both by their whole paths: Wine's ReplaceFileW refuses
    // relative ones ("The directory name is invalid"). From its creation an
    // interruption of the process removes it.
    static std::unique_ptr<PlatformOutput> Beside(const fs::path &path, const fs::path &target) {
        std::error_code error;
        fs::path whole = fs::absolute(target, error);
        if (error) {
            whole = target;
        }
        fs::path part;
        const platform::InterruptionsHeld held; // made and registered as one step
        const HANDLE file = CreateBeside(whole, part);
        if (file == INVALID_HANDLE_VALUE) {
            Fail(path, SystemReason(GetLastError()));
        }
        platform::RemovedOnInterruption removal(part);
        if (!removal.IsRegistered()) {
            CloseHandle(file);
            DeleteFileW(part.c_str());
            Fail(path, "too many files written at once (" +
                           std::to_string(platform::RemovedOnInterruption::kCapacity) +
                           " at most)");
        }
        auto open = std::make_unique<PlatformOutput>(path, file, true);
        open->part_ = std::move(part);
        open->removal_ = std::move(removal);
        open->target_ = std::move(whole);
        return open;
    }

    // What failed, with the path; the caller's unwinding abandons the file.
    [[noreturn]] void FailWith(DWORD error) const {
        if (!ownsHandle_) {
            throw WriteError("cannot write to standard output: " + SystemReason(error));
        }
        Fail(path_, SystemReason(error));
    }

    fs::path path_; // as given, for messages
    HANDLE handle_;
    bool ownsHandle_;
    fs::path part_; // the new file beside the target until it is moved; empty for none
    platform::RemovedOnInterruption removal_; // part_'s entry
    fs::path target_;
};

std::unique_ptr<OutputFile::Open> OutputFile::Open::For(const fs::path &path) {
    return PlatformOutput::OpenFor(path);
}

bool NamesStandardOutput(const fs::path &path) {
    return path == kStandardOutputName;
}

bool AreTheSameFile(const fs::path &a, const fs::path &b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

std::optional<std::string> ProblemWriting(const fs::path &path) {
    if (path.empty()) {
        return "needs a name";
    }
    if (IsDeviceOrPipe(path)) {
        return std::nullopt;
    }
    const fs::path target = FollowLinks(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return "cannot be written: " + SystemReason(error);
        }
        std::error_code ignored;
        if (!fs::is_directory(FolderOf(target), ignored)) {
            return "cannot be created: the folder " + platform::Quoted(FolderOf(target).string()) +
                   " does not exist";
        }
        if (target.filename().native().size() > MAX_PATH - 5) {
            return "has a name of " + std::to_string(target.filename().native().size()) +
                   " characters; its folder allows " + std::to_string(MAX_PATH - 5) + " at most";
        }
        return std::nullopt;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "is a folder";
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "is read-only; make it writable or choose another name";
    }
    return std::nullopt;
}

} // namespace platform
