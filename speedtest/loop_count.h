#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace speedtest {

// A text that is not an integer. Message() holds the text whole, a NUL
// included, where what() as a C string ends at the first NUL.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string &message)
        : std::runtime_error(message), message_(message) {}
    const std::string &Message() const noexcept { return message_; }

private:
    std::string message_;
};

// The standard integer conversion: leading spaces, then an optional sign
// and decimal digits within the signed 32-bit range, or "$", "x", "X",
// "0x" or "0X" and one to eight hexadecimal digits without a sign (eight
// digits may give a negative value); nothing after the digits. Otherwise
// throws EConvertError("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

// The loop count of a run from its text: StrToInt, then modulo 65536.
std::uint16_t LoopCountFromText(std::string_view text);

} // namespace speedtest
