#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace speedtest {

// The figure is computed and formatted in the x87 extended format.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the extended format with a 64-bit significand");

// A non-zero value divided by zero.
class EZeroDivide : public std::runtime_error {
public:
    EZeroDivide() : std::runtime_error("Floating point division by zero") {}
};

// Zero divided by zero.
class EInvalidOp : public std::runtime_error {
public:
    EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

// Milliseconds per pass: (stop - start) / frequency * 1000 / count, each
// step rounded to extended precision. Throws EZeroDivide or EInvalidOp.
long double AverageMs(std::int64_t start, std::int64_t stop, std::int64_t frequency,
                      std::uint16_t count);

// The shortest decimal form with at most four significant digits, fixed
// for decimal exponents -3 to 4, else scientific with a short exponent.
// Every figure of AverageMs is finite; any other value is written "INF",
// "-INF" or "NAN".
std::string FormatAverage(long double value, std::string_view decimalSeparator);

// As above, with the decimal separator of the user's regional settings.
std::string FormatAverage(long double value);

} // namespace speedtest
