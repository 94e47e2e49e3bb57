#pragma once

#include <filesystem>
#include <string>

// The running program's own file, and paths as text; one file per
// platform.
namespace platform {

// The program's file, with its folder, as the system knows it (links
// followed); empty when the system cannot tell.
std::filesystem::path ProgramFile();

// A path as UTF-8 text, for titles and messages. On Windows, what is not
// valid UTF-16 becomes U+FFFD rather than failing.
std::string PathText(const std::filesystem::path &path);

} // namespace platform
