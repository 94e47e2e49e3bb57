/*
 * Answers through the Windows helpers; native() hands Narrow the path's own wide text, with no
 * lossy code-page step.
 */
#include "platform/paths.h"

#include "platform/windows_api.h"

namespace platform {

std::filesystem::path ProgramFile() {
    return ModuleFile(nullptr);
}

std::string PathText(const std::filesystem::path &path) {
    return Narrow(path.native());
}

} // namespace platform
