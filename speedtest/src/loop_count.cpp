#include "speedtest/loop_count.h"

#include "platform/quoted.h"

#include <optional>
#include <string>

namespace speedtest {

namespace {

constexpr std::size_t kMaxHexDigits = 8;
// The magnitude of the most negative int32, one past the largest positive.
constexpr std::int64_t kNegativeLimit = 2147483648;
constexpr std::int64_t kPositiveLimit = 2147483647;

std::optional<unsigned> HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// One to eight hexadecimal digits and nothing else. Eight digits fill all
// 32 bits, so the top bit gives a negative value ("FFFFFFFF" is -1).
std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > kMaxHexDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const std::optional<unsigned> digit = HexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + *digit;
    }
    return static_cast<std::int32_t>(value);
}

// An optional sign, then decimal digits and nothing else, within the int32
// range. Accumulating stops as soon as the magnitude is out of range, so
// any number of digits is safe.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? kNegativeLimit : kPositiveLimit;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    const std::size_t firstNonBlank = text.find_first_not_of(' ');
    if (firstNonBlank == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(firstNonBlank);
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return ParseHex(text.substr(2));
    }
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        return ParseHex(text.substr(1));
    }
    return ParseDecimal(text);
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    const std::optional<std::int32_t> value = ParseInteger(text);
    if (!value) {
        throw EConvertError(platform::Quoted(text) + " is not a valid integer value");
    }
    return *value;
}

std::uint16_t LoopCountFromText(std::string_view text) {
    // Two's complement keeps the low 16 bits as the value modulo 65536:
    // 70000 gives 4464, -1 gives 65535.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(StrToInt(text)));
}

} // namespace speedtest
