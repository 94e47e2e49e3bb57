/*
 * Replaces a file by writing a part file in the same folder, flushing and closing it, then
 * renaming it over the target. A failure at one of those steps removes the part file and ends in
 * Fail, which throws WriteError. The helpers report through errno, so it has to be read or saved
 * before another system call can change it.
 */
#include "report/write_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace report {

namespace {

[[noreturn]] void Fail(const std::filesystem::path &path, const std::string &reason) {
    throw WriteError("cannot write '" + path.string() + "': " + reason);
}

// A new file beside `path`, created here and by no one else.
int CreateBeside(const std::filesystem::path &path, std::filesystem::path &created) {
    static unsigned sequence = 0;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "out.json" in process 41 the first name tried is ".out.json.part-41-0". The sequence
        // carries on between calls, so a retry takes a new name.
        created = folder / ("." + path.filename().string() + ".part-" + std::to_string(::getpid()) +
                            "-" + std::to_string(sequence++));
        const int descriptor =
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Just a name already taken is worth another try; other errors go to the caller with errno
        // intact.
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        // May take fewer bytes than asked: if 4096 of 100000 are taken, the loop goes on with the
        // remaining 95904.
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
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
    const int descriptor = CreateBeside(path, part);
    if (descriptor < 0) {
        Fail(path, std::strerror(errno));
    }
    // Written and on disk before the rename, so a crash leaves the old file.
    const bool written = WriteAll(descriptor, contents) && ::fsync(descriptor) == 0;
    // Saved before close, which may set errno itself.
    const int writeError = errno;
    // Closed even after a failed write, so the descriptor is not leaked; an error here counts too,
    // as some file systems report a late write failure at close.
    const bool closed = ::close(descriptor) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        ::unlink(part.c_str());
        Fail(path, std::strerror(!written ? writeError : closeError));
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(part.c_str());
        Fail(path, std::strerror(renameError));
    }
}

} // namespace report
