#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Writing the runner's files. One file per platform implements this.
namespace report {

// A file that could not be written; the text gives its path and the
// system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output name that means standard output.
inline constexpr std::string_view kStandardOutputName = "-";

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

// Writes `contents` to `path` as an output of the runner.
// - A regular file (or none) is replaced whole: a new file is written
//   beside it and renamed over it, so the path holds its old contents or
//   all of the new, never a part. The new file keeps the old one's
//   permissions and, where the process may set them, its owner and group.
// - Links are followed: a link's target is replaced, the link kept.
// - Anything else that exists (a character device, a FIFO) is opened and
//   written into, never replaced, as a shell redirection does.
// Refuses a folder. Throws WriteError; nothing is left behind then.
void WriteOutputFile(const std::filesystem::path &path, std::string_view contents);

// Writes `contents` to standard output, as they are (no line-end
// translation). Throws WriteError naming standard output.
void WriteToStandardOutput(std::string_view contents);

} // namespace report
