#include "speedtest/average.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace speedtest {
namespace {

using testing::ThrowsMessage;

constexpr std::int64_t kMinReading = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxReading = std::numeric_limits<std::int64_t>::max();

// The exact bits, so a failure shows how far off a figure is.
std::string Hex(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%La", value);
    return text;
}

struct AverageCase {
    const char *name;
    std::int64_t start;
    std::int64_t stop;
    std::int64_t frequency;
    std::uint16_t count;
    long double expected;
};

// Expected values were worked out in exact rational arithmetic, rounding to
// the nearest 64-bit significand after each of the three operations. Where
// that matches the nearest extended value of a short decimal the decimal
// literal is used; elsewhere the exact bits are given in hex.
TEST(AverageMs, ComputesMillisecondsPerPassInExtendedPrecision) {
    const AverageCase cases[] = {
        {"one second, one pass", 0, 10'000'000, 10'000'000, 1, 1000.0L},
        {"one second, 1000 passes", 0, 10'000'000, 10'000'000, 1000, 1.0L},
        {"10 MHz counter, 1000 passes", 5'000'000'000, 5'001'203'000, 10'000'000, 1000, 0.1203L},
        {"10 MHz counter, 3 passes", 5'000'000'000, 5'001'203'000, 10'000'000, 3, 40.1L},
        // 0.1203 rounded, then times 1000 rounded: one unit below 120.3L.
        {"10 MHz counter, 1 pass", 5'000'000'000, 5'001'203'000, 10'000'000, 1,
         0xF.099999999999999p3L},
        {"10 MHz counter, 65535 passes", 5'000'000'000, 5'001'203'000, 10'000'000, 65535,
         0xF.09A8A3423CDBD67p-13L},
        {"1 GHz counter, 1000 passes", 1'234'567'890'123, 1'234'688'190'123, 1'000'000'000, 1000,
         0.1203L},
        {"1 GHz counter, one tick over 65535 passes", 1'234'567'890'123, 1'234'567'890'124,
         1'000'000'000, 65535, 0x8.638433DF2AA5C5Fp-39L},
        {"readings near the top of the range", kMaxReading - 100, kMaxReading, 1'000'000'000, 7,
         0xE.FACACF7DDD3E157p-20L},
        {"stop before start gives a negative figure", 5'001'203'000, 5'000'000'000, 10'000'000,
         1000, -0.1203L},
        {"negative frequency", 0, 1, -10'000'000, 1, -0.0001L},
        {"no time elapsed", 42, 42, 10'000'000, 1000, 0.0L},
        {"largest elapsed, exact in extended", 0, kMaxReading, 1, 1, 0xF.9FFFFFFFFFFFFFEp69L},
        {"most negative elapsed", kMinReading, 0, 1, 1, -0xF.Ap69L},
        // The difference wraps as a 64-bit subtraction: MIN - MAX is 1 tick.
        {"difference wraps to one tick", kMaxReading, kMinReading, 10'000'000, 1, 0.0001L},
        {"difference wraps to minus one tick", kMinReading, kMaxReading, 10'000'000, 1, -0.0001L},
        // Multiplying by 1000 first would give ...EBF, dividing by the count
        // before multiplying (or one exact rounding of the whole) ...EC0.
        {"divide, multiply, divide: 10 MHz", 0, 187, 10'000'000, 1000, 0x9.CDDF1B83EA04EC1p-19L},
        // Multiplying first would give ...041, the other orders ...040.
        {"divide, multiply, divide: 1 GHz", 0, 229, 1'000'000'000, 1000, 0xF.5E30A6AABDF303Fp-26L},
    };
    for (const AverageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const long double figure = AverageMs(c.start, c.stop, c.frequency, c.count);
        EXPECT_EQ(figure, c.expected) << Hex(figure) << " instead of " << Hex(c.expected);
    }
}

enum class DivisionError { zeroDivide, invalidOp };

struct DivisionErrorCase {
    const char *name;
    std::int64_t start;
    std::int64_t stop;
    std::int64_t frequency;
    std::uint16_t count;
    DivisionError expected;
};

TEST(AverageMs, RaisesDivisionErrorsInsteadOfInfinityOrNaN) {
    const DivisionErrorCase cases[] = {
        {"count 0 after time elapsed", 100, 1100, 10'000'000, 0, DivisionError::zeroDivide},
        {"count 0 after negative time", 1100, 100, 10'000'000, 0, DivisionError::zeroDivide},
        {"count 0 with no time elapsed", 100, 100, 10'000'000, 0, DivisionError::invalidOp},
        {"frequency 0 after time elapsed", 100, 1100, 0, 1000, DivisionError::zeroDivide},
        {"frequency 0 with no time elapsed", 100, 100, 0, 1000, DivisionError::invalidOp},
    };
    for (const DivisionErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto average = [&c] { return AverageMs(c.start, c.stop, c.frequency, c.count); };
        if (c.expected == DivisionError::zeroDivide) {
            EXPECT_THAT(average, ThrowsMessage<EZeroDivide>("Floating point division by zero"));
        } else {
            EXPECT_THAT(average, ThrowsMessage<EInvalidOp>("Invalid floating point operation"));
        }
    }
}

} // namespace
} // namespace speedtest
