#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Writing an output file safely: whole or not at all, its old contents
// kept until the new are on disk. One file per platform implements this.
namespace platform {

// A file that could not be written; the text gives its path and the
// system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output name that means standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// Whether an output named `path` goes to standard output, as "-" does: on
// POSIX also its names (/dev/stdout, /dev/fd/1, /proc/self/fd/1), and any
// name of the pipe, FIFO or socket that standard output is (by its
// identity), which written into on its own would mix the file into the
// run's lines. A terminal or /dev/null named as itself is a device as any
// other; a regular file that standard output goes to is refused before the
// run (CheckOutputFiles). Windows has no names for standard output.
bool NamesStandardOutput(const std::filesystem::path &path);

// The path that `path` leads to once the links of its last part are
// followed, link after link: the file that would be written. A link to
// nothing leads to where that file would be created. Throws WriteError for
// a loop of links.
std::filesystem::path FollowLinks(const std::filesystem::path &path);

// Whether both names exist and are one file, of any kind (a FIFO or a
// device included): the same file by its identity.
bool AreTheSameFile(const std::filesystem::path &a, const std::filesystem::path &b);

// Why `path` could not be written, found without touching anything: a
// folder, a missing folder (named), a name longer than its folder allows,
// a file or device that the user may not write by its mode (a file with no
// write permission for anyone is refused even where the process could
// write it: as root), a folder in which a new file cannot be created (said
// to be the folder's fault), a socket. Nothing when it can be written as
// far as can be told before writing.
std::optional<std::string> ProblemWriting(const std::filesystem::path &path);

// An output of the runner written piece by piece, then put in place whole.
// - Standard output ("-", NamesStandardOutput), written into as the pieces
//   come.
// - A regular file (or none) is replaced whole: the pieces go to a new file
//   beside it, which Commit renames over it, so the path holds its old
//   contents or all of the new, never a part. The new file keeps the old
//   one's permissions and, where the process may set them, its owner and
//   group; it is on disk before the rename.
// - Links are followed: a link's target is replaced, the link kept.
// - Anything else that exists (a character device, a FIFO) is opened and
//   written into, never replaced, as a shell redirection does; opening a
//   FIFO waits for its reader.
// A folder is refused. Abandon, or an end without Commit, removes the new
// file and leaves the old one as it was; what went into a device, a FIFO
// or standard output stays there. Each member that fails throws
// WriteError, with the path and the system's reason, and abandons the file;
// nothing is left behind then.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path &path);
    OutputFile(OutputFile &&) noexcept;
    OutputFile &operator=(OutputFile &&) noexcept; // abandons the file it had
    ~OutputFile();

    // These need the file open: neither committed nor abandoned.
    void Write(std::string_view piece);
    void Commit();

    void Abandon() noexcept;
    bool IsOpen() const { return open_ != nullptr; }

    // The platform's side (write_file_<platform>.cpp): its handle, and the
    // new file's name if any. Destroying it before Commit abandons the file.
    class Open {
    public:
        // What `path` is opened as (see above). Throws WriteError.
        static std::unique_ptr<Open> For(const std::filesystem::path &path);
        Open() = default;
        Open(const Open &) = delete;
        Open &operator=(const Open &) = delete;
        virtual ~Open() = default;
        virtual void Write(std::string_view piece) = 0;
        virtual void Commit() = 0;
    };

private:
    std::unique_ptr<Open> open_;
};

// Writes `contents` to `path` as an output of the runner, whole: an
// OutputFile written once and committed.
void WriteOutputFile(const std::filesystem::path &path, std::string_view contents);

// Writes `contents` to standard output, as they are (no line-end
// translation). Throws WriteError naming standard output.
void WriteToStandardOutput(std::string_view contents);

} // namespace platform
