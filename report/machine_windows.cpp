/*
 * Asks Windows about the machine and the process: local time, computer name, module paths and
 * environment variables. Names and variables go through Utf8, while module paths stay wide in a
 * filesystem path. What cannot be had comes back empty instead of as an exception.
 */
#include "report/machine.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace report {

namespace {

std::string Utf8(std::wstring_view text) {
    // WideCharToMultiByte fails on a length of zero, so empty text returns here. The first call
    // below only measures; given an explicit length, it counts no terminator, so the string is
    // exactly that long.
    if (text.empty()) {
        return "";
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

} // namespace

std::string LocalDateText() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = GetTimeZoneInformation(&zone);
    long bias = zone.Bias; // minutes to add to local time for UTC
    if (kind == TIME_ZONE_ID_DAYLIGHT) {
        bias += zone.DaylightBias;
    } else if (kind == TIME_ZONE_ID_STANDARD) {
        bias += zone.StandardBias;
    }
    // The sign flips because the bias is what local time lacks to UTC: a Bias of -60 with a
    // DaylightBias of -60 gives -120, so the offset is 120 and prints as "+02:00".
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
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) {
        return "";
    }
    return Utf8(std::wstring_view(name, size));
}

namespace {

std::filesystem::path ModuleFile(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A path that fits returns its length without the terminator, so less than the buffer. A
        // truncated one returns the full buffer size, and the loop retries with twice the room.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::filesystem::path ExecutableFile() {
    return ModuleFile(nullptr);
}

std::optional<std::filesystem::path> LoadedDeviceLibrary() {
    // The library the programs import, as already loaded; this takes no
    // reference and loads nothing.
    const HMODULE module = GetModuleHandleA(OSTREL_DEVICE_LIBRARY_NAME);
    if (module == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path file = ModuleFile(module);
    if (file.empty()) {
        return std::nullopt;
    }
    return file;
}

std::vector<std::pair<std::string, std::string>> EnvironmentWithPrefix(const std::string &prefix) {
    std::vector<std::pair<std::string, std::string>> variables;
    wchar_t *block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return variables;
    }
    // The block is a run of terminated strings ended by an empty one. Only the first '=' after the
    // start splits, so "A=1=2" gives the name "A" and the value "1=2".
    for (const wchar_t *entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::string text = Utf8(entry);
        const std::size_t equals = text.find('=', 1); // "=C:=C:\..." entries start with '='
        if (equals != std::string::npos && text.starts_with(prefix)) {
            variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    FreeEnvironmentStringsW(block);
    std::sort(variables.begin(), variables.end());
    return variables;
}

} // namespace report
