/*
 * Reads the local time, the host name and the environment through the Windows API and narrows wide
 * text for the exports. The functions share no state and can be called in any order.
 */
#include "exports/machine.h"

#include "platform/windows_api.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace exports {

std::string LocalDateText() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = GetTimeZoneInformation(&zone);
    // The bias has the opposite sign to the offset that is printed. With Bias -60 and DaylightBias
    // -60 in summer it is -120, so the offset is 120 minutes, "+02:00".
    long bias = zone.Bias; // minutes to add to local time for UTC
    if (kind == TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
    } else if (kind == TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    }
    const long offsetMinutes = -bias;
    const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02ld:%02ld", local.wYear,
                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's capacity and comes back as the name's length without its terminator.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) {
        return "";
    }
    return platform::Narrow(std::wstring_view(name, size));
}

std::vector<std::pair<std::string, std::string>> EnvironmentWithPrefix(const std::string &prefix) {
    std::vector<std::pair<std::string, std::string>> variables;
    wchar_t *block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return variables;
    }
    // The block is a run of null-terminated strings closed by an empty one; the 1 steps over each
    // terminator.
    for (const wchar_t *entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string text = platform::Narrow(entry);
        const std::size_t equals = text.find('=', 1); // "=C:=C:\..." entries start with '='
        if (equals != std::string::npos && text.starts_with(prefix)) {
            variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    FreeEnvironmentStringsW(block);
    std::sort(variables.begin(), variables.end());
    return variables;
}

} // namespace exports
