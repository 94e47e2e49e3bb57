#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace exports {

// What tells a device library file from any other, so that an export says
// exactly which library was measured.
struct LibraryIdentity {
    std::filesystem::path path;
    std::optional<std::uintmax_t> size;     // bytes
    std::string modified;                   // UTC, ISO 8601: "2026-12-15T21:04:05Z"
    std::string sha256;                     // lower-case hexadecimal
    std::optional<std::string> fileVersion; // Windows: the version resource's "a.b.c.d"
};

// The identity of the file at `path`, read whole for its hash. What cannot
// be had (a missing or unreadable file) stays empty; nothing is thrown.
LibraryIdentity IdentityOf(const std::filesystem::path &path);

} // namespace exports
