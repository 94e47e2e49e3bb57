#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What an export records about the machine and the device library; one
// file per platform.
namespace exports {

// Now, in local time, ISO 8601 with the offset from UTC
// ("2026-12-15T10:04:05+01:00").
std::string LocalDateText();

std::string HostName();

// The file the device library was loaded from, if it is loaded (written
// once, in machine.cpp).
std::optional<std::filesystem::path> LoadedDeviceLibrary();

// The simulated device library that ships with the programs, where the
// running program finds it once installed (and in the build tree).
std::filesystem::path ShippedDeviceLibrary();

// Whether `file` is that library, by any path (links, the same file).
bool IsShippedDeviceLibrary(const std::filesystem::path &file);

// The environment's variables whose names start with `prefix`, sorted by
// name.
std::vector<std::pair<std::string, std::string>> EnvironmentWithPrefix(const std::string &prefix);

} // namespace exports
