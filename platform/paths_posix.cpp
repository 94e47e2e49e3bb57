/*
 * Resolves the program's file through the /proc/self/exe link; a failed read yields an empty path,
 * not an exception.
 */
#include "platform/paths.h"

namespace platform {

std::filesystem::path ProgramFile() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string PathText(const std::filesystem::path &path) {
    return path.string();
}

} // namespace platform
