#include "speedtest/average.h"

#include "platform/decimal_separator.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace speedtest {

namespace {

// stop - start as the processor's 64-bit subtraction does it: wrapping in
// two's complement when readings lie more than 2^63 ticks apart. Done in
// unsigned arithmetic, where wrapping is defined; the conversion back to
// signed is modular since C++20.
std::int64_t ElapsedTicks(std::int64_t start, std::int64_t stop) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(stop) -
                                     static_cast<std::uint64_t>(start));
}

// Division that reports a zero divisor as an error instead of producing an
// infinity or a NaN, with the same distinction the floating-point unit makes.
long double Divide(long double dividend, long double divisor) {
    if (divisor == 0.0L) {
        if (dividend == 0.0L) {
            throw EInvalidOp();
        }
        throw EZeroDivide();
    }
    return dividend / divisor;
}

// A decimal value as significant digits and an exponent:
// value = 0.digits * 10^exponent, with the digits' first one not zero.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

constexpr std::size_t kShownDigits = 4;

// 18 significant digits: one before the radix character, 17 after it.
int PrintScientific(char *buffer, std::size_t size, long double magnitude) {
#if defined(__MINGW32__)
    // The Microsoft runtime's printf knows long double only as double;
    // MinGW's own implementation handles the extended format.
    return __mingw_snprintf(buffer, size, "%.17Le", magnitude);
#else
    return std::snprintf(buffer, size, "%.17Le", magnitude);
#endif
}

// The magnitude rounded to nearest at 18 significant digits. printf does
// the correctly rounded conversion of the binary value; its "d.ddd...e+XX"
// is taken apart here. printf writes the radix character of the process's
// C locale, which a toolkit may have set from the user's settings and which
// may take more than one byte, so the digits are collected, not counted.
DecimalDigits EighteenDigits(long double magnitude) {
    char text[64];
    const int length = PrintScientific(text, sizeof text, magnitude);
    const std::string_view printed(text, static_cast<std::size_t>(length));
    const std::size_t exponentMark = printed.find('e');

    DecimalDigits result;
    for (const char c : printed.substr(0, exponentMark)) {
        if (c >= '0' && c <= '9') {
            result.digits.push_back(c);
        }
    }
    std::string_view exponentText = printed.substr(exponentMark + 1);
    if (exponentText.starts_with('+')) {
        exponentText.remove_prefix(1);
    }
    int scientificExponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(),
                    scientificExponent);
    result.exponent = scientificExponent + 1;
    return result;
}

// The first four digits, rounded up in magnitude when the fifth is 5 or
// more; trailing zeros dropped. Works on the 18 digits, not on the binary
// value, so a value printed as ...5000 rounds up even when it lies just
// below the half.
DecimalDigits RoundToFourDigits(const DecimalDigits &eighteen) {
    DecimalDigits result{eighteen.digits.substr(0, kShownDigits), eighteen.exponent};
    if (eighteen.digits[kShownDigits] >= '5') {
        std::size_t position = kShownDigits;
        while (position > 0 && result.digits[position - 1] == '9') {
            result.digits[position - 1] = '0';
            --position;
        }
        if (position == 0) {
            // 9999 carried into a fifth digit: 10000, one decade up.
            result.digits = "1";
            ++result.exponent;
        } else {
            ++result.digits[position - 1];
        }
    }
    const std::size_t lastNonZero = result.digits.find_last_not_of('0');
    result.digits.erase(lastNonZero + 1);
    return result;
}

std::string FixedNotation(const DecimalDigits &rounded, std::string_view separator) {
    const int exponent = rounded.exponent;
    std::string text;
    if (exponent <= 0) {
        text = "0";
        text += separator;
        text.append(static_cast<std::size_t>(-exponent), '0');
        text += rounded.digits;
        return text;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent);
    if (rounded.digits.size() <= integerDigits) {
        text = rounded.digits;
        text.append(integerDigits - rounded.digits.size(), '0');
        return text;
    }
    text = rounded.digits.substr(0, integerDigits);
    text += separator;
    text += rounded.digits.substr(integerDigits);
    return text;
}

std::string ScientificNotation(const DecimalDigits &rounded, std::string_view separator) {
    std::string text(1, rounded.digits[0]);
    if (rounded.digits.size() > 1) {
        text += separator;
        text += rounded.digits.substr(1);
    }
    text += 'E';
    text += std::to_string(rounded.exponent - 1);
    return text;
}

} // namespace

long double AverageMs(std::int64_t start, std::int64_t stop, std::int64_t frequency,
                      std::uint16_t count) {
    const std::int64_t elapsed = ElapsedTicks(start, stop);
    // Every int64 value and every uint16 value is exact in the extended format.
    const long double seconds =
        Divide(static_cast<long double>(elapsed), static_cast<long double>(frequency));
    const long double milliseconds = seconds * 1000.0L;
    return Divide(milliseconds, static_cast<long double>(count));
}

std::string FormatAverage(long double value, std::string_view decimalSeparator) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0.0L ? "-INF" : "INF";
    }
    // Negative zero included: zero has no sign in the figure.
    if (value == 0.0L) {
        return "0";
    }
    const DecimalDigits rounded = RoundToFourDigits(EighteenDigits(std::fabs(value)));
    const bool fixed = rounded.exponent >= -3 && rounded.exponent <= 4;
    const std::string unsignedText = fixed ? FixedNotation(rounded, decimalSeparator)
                                           : ScientificNotation(rounded, decimalSeparator);
    return value < 0.0L ? "-" + unsignedText : unsignedText;
}

std::string FormatAverage(long double value) {
    return FormatAverage(value, platform::UserDecimalSeparator());
}

} // namespace speedtest
