// The average's number format. A finite value's text reads back within
// four significant digits of the value and shows at most four; zero is
// "0"; the rest is "INF", "-INF" or "NAN".
//
// Input: a byte choosing the decimal separator, then the value's 64-bit
// significand and its 16 bits of sign and exponent, as the x87 extended
// format lays them out (the significand's leading bit is set to fit the
// exponent, so every input is a value the processor computes with).
#include "fuzz/fuzz_input.h"
#include "speedtest/average.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char *kSeparators[] = {".", ",", "\xD9\xAB"}; // the last: U+066B

long double ValueOf(fuzz::InputReader &input) {
    std::uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) {
        significand |= std::uint64_t{input.Byte()} << (8 * i);
    }
    const std::uint16_t signAndExponent = input.Word();
    constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
    if ((signAndExponent & 0x7FFF) == 0) {
        significand &= ~kLeadingBit; // zero or subnormal
    } else {
        significand |= kLeadingBit;
    }
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, sizeof significand);
    std::memcpy(bytes + sizeof significand, &signAndExponent, sizeof signAndExponent);
    long double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string ValueText(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::string separator = kSeparators[input.Byte() % std::size(kSeparators)];
    const long double value = ValueOf(input);
    const std::string text = speedtest::FormatAverage(value, separator);
    const std::string detail =
        "value: " + ValueText(value) + "\nseparator: " + separator + "\ntext: " + fuzz::Shown(text);

    if (!std::isfinite(value)) {
        const char *expected = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
        fuzz::Require(text == expected, "a value that is not finite is INF, -INF or NAN", detail);
        return 0;
    }
    if (value == 0) {
        fuzz::Require(text == "0", "zero is written 0", detail);
        return 0;
    }

    // The text as a significand with the separator and, in scientific form,
    // an exponent after E.
    std::string significand = text.substr(0, text.find('E'));
    const std::size_t at = significand.find(separator);
    if (at != std::string::npos) {
        significand.replace(at, separator.size(), ".");
    }
    int exponent = 0;
    if (text.find('E') != std::string::npos) {
        const std::string exponentText = text.substr(text.find('E') + 1);
        char *end = nullptr;
        exponent = static_cast<int>(std::strtol(exponentText.c_str(), &end, 10));
        fuzz::Require(!exponentText.empty() && *end == '\0', "the exponent is a number", detail);
    }
    char *end = nullptr;
    const long double shown = std::strtold(significand.c_str(), &end);
    fuzz::Require(!significand.empty() && *end == '\0' &&
                      significand.find_first_not_of("-0123456789.") == std::string::npos,
                  "the text is a number", detail);

    std::size_t digits = 0;
    bool leading = true;
    for (const char c : significand) {
        if (c >= '1' && c <= '9') {
            leading = false;
        }
        if (c >= '0' && c <= '9' && !leading) {
            ++digits;
        }
    }
    fuzz::Require(digits >= 1 && digits <= 4, "at most four significant digits", detail);

    // The value brought to the text's exponent in two steps, each power of
    // ten within the range of the format whatever the exponent.
    const int half = exponent / 2;
    const long double scaled = value / std::pow(10.0L, half) / std::pow(10.0L, exponent - half);
    const long double error = std::fabs(shown - scaled);
    fuzz::Require(error <= 5e-4L * std::fabs(scaled) * (1 + 1e-12L),
                  "the text reads back within four significant digits", detail);
    return 0;
}
