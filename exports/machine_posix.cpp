/*
 * Reads the local time, the host name and the environment through POSIX calls, as plain text for
 * the exports. The functions share no state and can be called in any order.
 */
#include "exports/machine.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <unistd.h>

extern char **environ;

namespace exports {

std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff counts seconds east of UTC. The sign is taken off before the split into hours and
    // minutes: -12600 gives -210, then 210, printed as -03:30.
    const long offsetMinutes = local.tm_gmtoff / 60;
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char offset[48];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+',
                  magnitude / 60, magnitude % 60);
    return std::string(text) + offset;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the name ends even when it fills the buffer.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "";
    }
    return name;
}

std::vector<std::pair<std::string, std::string>> EnvironmentWithPrefix(const std::string &prefix) {
    std::vector<std::pair<std::string, std::string>> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && text.starts_with(prefix)) {
            variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    std::sort(variables.begin(), variables.end());
    return variables;
}

} // namespace exports
