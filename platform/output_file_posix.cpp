#include "platform/output_file.h"

#include "platform/interruption.h"
#include "platform/quoted.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const fs::path &path, const std::string &reason) {
    throw WriteError("cannot write " + platform::Quoted(path.string()) + ": " + reason);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

fs::path FolderOf(const fs::path &file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Whether the user may write the existing file at `path` by its mode. A
// file with no write permission for anyone is refused even where the
// process could write it anyway (as root): that mode is how a user says
// "keep this", and root's access() would ignore it.
std::optional<std::string> ProblemOfMode(const fs::path &path, const struct stat &status) {
    if ((status.st_mode & 0222) == 0) {
        return "is read-only (mode " + ModeText(status.st_mode) +
               "); make it writable or choose another name";
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return "cannot be written by this user: " + std::string(std::strerror(errno)) + " (mode " +
               ModeText(status.st_mode) + ", owner " + std::to_string(status.st_uid) + ")";
    }
    return std::nullopt;
}

// Whether a file can be created in `folder` (and one there replaced):
// the folder must exist and let this user add names to it.
std::optional<std::string> ProblemOfFolder(const fs::path &folder, const std::string &what) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT
                   ? what + ": the folder " + platform::Quoted(folder.string()) + " does not exist"
                   : what + ": the folder " + platform::Quoted(folder.string()) + ": " +
                         std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return what + ": " + platform::Quoted(folder.string()) + " is not a folder";
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return what + ": the folder " + platform::Quoted(folder.string()) +
               " does not let this user create files (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> ProblemOfName(const fs::path &target) {
    const std::string name = target.filename().string();
    errno = 0;
    const long longest = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() > static_cast<std::size_t>(longest)) {
        return "has a name of " + std::to_string(name.size()) + " bytes; its folder allows " +
               std::to_string(longest) + " at most";
    }
    return std::nullopt;
}

bool WriteAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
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

mode_t NewFileMode() {
    // umask can only be read by setting it; set back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the new file the old one's owner and group where the process may;
// a user who may not keeps the file as their own, with the group where
// they belong to it.
void TakeOwner(int descriptor, const struct stat &old) {
    if (::fchown(descriptor, old.st_uid, old.st_gid) == 0 || errno != EPERM) {
        return;
    }
    if (::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) != 0) {
        return; // not in the group either: the file stays the user's own
    }
}

std::string ReasonOf(int error) {
    return std::strerror(error);
}

} // namespace

// An open output: its descriptor and, for a file that replaces the one at
// the path, the new file's name beside it. Closing it without Commit
// removes the new file.
// A descriptor of an output kept off 0, 1 and 2: where standard output is
// closed, the next file opened would take its number, and the run's lines
// would go into the file. The lines must fail as they would without it.
int AboveStandardStreams(int descriptor) {
    if (descriptor < 0 || descriptor > STDERR_FILENO) {
        return descriptor;
    }
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return moved;
}

class PlatformOutput final : public OutputFile::Open {
public:
    PlatformOutput(fs::path path, int descriptor, bool ownsDescriptor)
        : path_(std::move(path)), descriptor_(descriptor), ownsDescriptor_(ownsDescriptor) {}
    PlatformOutput(const PlatformOutput &) = delete;
    PlatformOutput &operator=(const PlatformOutput &) = delete;
    ~PlatformOutput() override {
        if (ownsDescriptor_ && descriptor_ >= 0) {
            ::close(descriptor_);
        }
        if (!part_.empty()) {
            const platform::InterruptionsHeld held;
            ::unlink(part_.c_str());
            removal_.Release();
        }
    }

    // What `path` is opened as (see OutputFile).
    static std::unique_ptr<PlatformOutput> OpenFor(const fs::path &path) {
        if (NamesStandardOutput(path)) {
            return std::make_unique<PlatformOutput>(path, STDOUT_FILENO, false);
        }
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                Fail(path, ReasonOf(errno));
            }
            return Beside(path, FollowLinks(path), nullptr);
        }
        if (S_ISDIR(status.st_mode)) {
            Fail(path, "is a folder");
        }
        if (const auto problem = ProblemOfMode(path, status)) {
            Fail(path, *problem);
        }
        if (!S_ISREG(status.st_mode)) {
            return Into(path);
        }
        return Beside(path, FollowLinks(path), &status);
    }

    void Write(std::string_view piece) override {
        if (!WriteAll(descriptor_, piece)) {
            FailWith(errno);
        }
    }

    void Commit() override {
        if (part_.empty()) {
            if (ownsDescriptor_ && ::close(std::exchange(descriptor_, -1)) != 0) {
                FailWith(errno);
            }
            return;
        }
        // On disk before the rename, so that a crash leaves the old file.
        if (::fsync(descriptor_) != 0) {
            FailWith(errno);
        }
        if (::close(std::exchange(descriptor_, -1)) != 0) {
            FailWith(errno);
        }
        {
            const platform::InterruptionsHeld held; // renamed and deregistered as one step
            if (::rename(part_.c_str(), target_.c_str()) != 0) {
                FailWith(errno);
            }
            part_.clear();
            removal_.Release();
        }
        // The rename itself on disk too; a folder that cannot be synced is
        // no reason to call the file unwritten.
        const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            (void)::fsync(folder);
            ::close(folder);
        }
    }

private:
    // A device or FIFO: written into, as a shell redirection does.
    static std::unique_ptr<PlatformOutput> Into(const fs::path &path) {
        const int descriptor =
            AboveStandardStreams(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (descriptor < 0) {
            Fail(path, ReasonOf(errno));
        }
        return std::make_unique<PlatformOutput>(path, descriptor, true);
    }

    // A regular file, or none: a new file beside `target`, renamed over it
    // by Commit. It takes the old file's owner and mode at once. From its
    // creation an interruption of the process removes it.
    static std::unique_ptr<PlatformOutput> Beside(const fs::path &path, const fs::path &target,
                                                  const struct stat *old) {
        // Short, so that any name the folder allows can be replaced.
        std::string part = (FolderOf(target) / ".ostrel-XXXXXX").string();
        const platform::InterruptionsHeld held; // made and registered as one step
        const int made = ::mkostemp(part.data(), O_CLOEXEC);
        if (made < 0) {
            Fail(path, ReasonOf(errno));
        }
        platform::RemovedOnInterruption removal(part);
        if (!removal.IsRegistered()) {
            ::close(made);
            ::unlink(part.c_str());
            Fail(path, "too many files written at once (" +
                           std::to_string(platform::RemovedOnInterruption::kCapacity) +
                           " at most)");
        }
        const int descriptor = AboveStandardStreams(made);
        if (descriptor < 0) {
            const int error = errno;
            ::unlink(part.c_str()); // made, but not kept open
            Fail(path, ReasonOf(error));
        }
        auto open = std::make_unique<PlatformOutput>(path, descriptor, true);
        open->part_ = std::move(part);
        open->removal_ = std::move(removal);
        open->target_ = target;
        if (old != nullptr) {
            TakeOwner(descriptor, *old); // before the mode: a new owner clears set-id bits
        }
        if (::fchmod(descriptor, old != nullptr ? old->st_mode & 07777 : NewFileMode()) != 0) {
            open->FailWith(errno);
        }
        return open;
    }

    // What failed, with the path; the caller's unwinding abandons the file.
    [[noreturn]] void FailWith(int error) const {
        if (!ownsDescriptor_) {
            throw WriteError("cannot write to standard output: " + ReasonOf(error));
        }
        Fail(path_, ReasonOf(error));
    }

    fs::path path_; // as given, for messages
    int descriptor_;
    bool ownsDescriptor_;
    std::string part_; // the new file beside the target until it is renamed; empty for none
    platform::RemovedOnInterruption removal_; // part_'s entry
    fs::path target_;
};

std::unique_ptr<OutputFile::Open> OutputFile::Open::For(const fs::path &path) {
    return PlatformOutput::OpenFor(path);
}

bool NamesStandardOutput(const fs::path &path) {
    if (path == kStandardOutputName) {
        return true;
    }
    const fs::path normal = path.lexically_normal();
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (normal == name) {
            return true;
        }
    }
    struct stat named {};
    struct stat output {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino &&
           !S_ISREG(named.st_mode) && !S_ISCHR(named.st_mode) && !S_ISBLK(named.st_mode);
}

bool AreTheSameFile(const fs::path &a, const fs::path &b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<std::string> ProblemWriting(const fs::path &path) {
    if (path.empty()) {
        return "needs a name";
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENAMETOOLONG) {
            return ProblemOfName(path).value_or("has a name that is too long");
        }
        if (errno != ENOENT) {
            return "cannot be written: " + std::string(std::strerror(errno));
        }
        const fs::path target = FollowLinks(path); // a link to nothing: its target is created
        if (auto problem = ProblemOfFolder(FolderOf(target), "cannot be created")) {
            return problem;
        }
        return ProblemOfName(target);
    }
    if (S_ISDIR(status.st_mode)) {
        return "is a folder";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "is a socket, which cannot be opened as a file";
    }
    if (auto problem = ProblemOfMode(path, status)) {
        return problem;
    }
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt; // written into, not replaced
    }
    return ProblemOfFolder(FolderOf(FollowLinks(path)), "is writable but cannot be replaced");
}

} // namespace platform
