#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What tells one file's contents from another's: the SHA-256 of its bytes
// and, on Windows, the version in its version resource; one file per
// platform.
namespace platform {

using Sha256 = std::array<std::uint8_t, 32>;

// The SHA-256 of the file's bytes, read a piece at a time (memory stays
// flat however large the file); nothing when the file cannot be read.
std::optional<Sha256> FileSha256(const std::filesystem::path &file);

// The file version of the file's version resource, as "a.b.c.d"; nothing
// when it has none, and always nothing on Linux, whose files carry none.
std::optional<std::string> FileVersion(const std::filesystem::path &file);

// A digest as lower-case hexadecimal digits, two per byte.
inline std::string HexDigits(const Sha256 &digest) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

} // namespace platform
