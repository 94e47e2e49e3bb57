// The trace's text forms (trace_text.h).
#include "device/sim/trace_text.h"

#include <charconv>
#include <iterator>

namespace korvan_sim {

namespace {

// The high four bits come first and a leading zero stays, so a byte always takes two characters:
// 0x0A gives "0A", and 0xB6 splits into 11 and 6 and gives "B6".
void AppendHexByte(std::string &text, std::uint8_t byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    text += kDigits[byte >> 4U];
    text += kDigits[byte & 0x0FU];
}

} // namespace

std::string Join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string &part : parts) {
        // Compares addresses, not text, so a part that is empty or equal to the first still gets
        // its separator.
        if (&part != parts.begin()) {
            text += ", ";
        }
        text += part;
    }
    return text;
}

std::string DecimalText(std::int64_t value) {
    return std::to_string(value);
}

std::string RequestText(std::uint8_t request) {
    std::string text = "0x";
    AppendHexByte(text, request);
    return text;
}

std::string HexBytesText(const void *data, std::size_t size) {
    std::string text = "[";
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) {
            text += ' ';
        }
        AppendHexByte(text, bytes[i]);
    }
    text += ']';
    return text;
}

std::string InAreaText(const void *data, std::size_t size, bool readable) {
    // Null is tested before `readable`, so a null pointer shows as "null" whatever the size.
    if (data == nullptr) {
        return "null";
    }
    return readable ? HexBytesText(data, size) : "[...]";
}

std::string OutAreaText(const void *data) {
    return data == nullptr ? "null" : "out";
}

std::string SizeRefText(const std::uint32_t *size) {
    return size == nullptr ? "null" : "&" + std::to_string(*size);
}

std::string HzRefText(const double *hz) {
    if (hz == nullptr) {
        return "null";
    }
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 1000.0 gives "1000", 100000.0 gives "1e+05". That fits in 64 characters, so the error code
    // is not checked. It writes no terminating null, so the text ends at result.ptr.
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), *hz);
    return "&" + std::string(std::begin(buffer), result.ptr);
}

std::string TraceLine(std::string_view operation, std::string_view arguments, std::int64_t result) {
    std::string line(operation);
    line += '(';
    line += arguments;
    line += ") -> ";
    line += std::to_string(result);
    return line;
}

} // namespace korvan_sim
