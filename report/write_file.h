#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace report {

// A file that could not be written; the text gives its path and the
// system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates or replaces the file at `path` with `contents`: writes a new file
// beside it and renames that over the path, so the path holds its old
// contents or all of the new, never a part. Refuses a folder. Throws
// WriteError; nothing is left behind then.
void WriteFileAtomically(const std::filesystem::path &path, std::string_view contents);

} // namespace report
