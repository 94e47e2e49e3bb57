#include "speedtest/average.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include "test_support/scoped_environment.h"
#endif

#include <clocale>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace speedtest {
namespace {

struct FormatCase {
    const char *name;
    long double value;
    const char *expected;
};

void ExpectFormats(std::span<const FormatCase> cases, std::string_view separator) {
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatAverage(c.value, separator), c.expected);
    }
}

TEST(FormatAverage, WritesFourSignificantDigitsInFixedOrShortScientificForm) {
    const FormatCase cases[] = {
        // Rounding at the fifth digit, trailing zeros dropped.
        {"rounds down below a five", 0.1234567L, "0.1235"},
        {"rounds up at a five", 1234.5L, "1235"},
        {"several decimals", 12.3456L, "12.35"},
        {"fifth digit 4 rounds down", 1.00049L, "1"},
        {"fifth digit 5 rounds up", 1.0005L, "1.001"},
        {"trailing zeros dropped", 2.0001L, "2"},
        {"a half", 0.5L, "0.5"},
        {"one", 1.0L, "1"},
        {"ten", 10.0L, "10"},
        {"integer part padded with zeros", 1200.0L, "1200"},
        {"leading zeros after the separator", 0.05L, "0.05"},
        // Carries that add a digit and move the exponent.
        {"9999.4 stays", 9999.4L, "9999"},
        {"9999.5 carries to 1E4", 9999.5L, "1E4"},
        {"9999.6 carries to 1E4", 9999.6L, "1E4"},
        {"carry to one", 0.99995L, "1"},
        {"carry to a tenth", 0.099995L, "0.1"},
        {"carry to 1000", 999.95L, "1000"},
        {"carry to 2", 1.99996L, "2"},
        {"carry from scientific into fixed", 0.000099995L, "0.0001"},
        // The borders of fixed notation, exponents 4 and -3, and one past.
        {"largest fixed", 9999.0L, "9999"},
        {"1000 is fixed", 1000.0L, "1000"},
        {"10000 is scientific", 10000.0L, "1E4"},
        {"scientific with four digits", 12345.6L, "1.235E4"},
        {"scientific rounding down", 12344.9L, "1.234E4"},
        {"20000 is 2E4", 20000.0L, "2E4"},
        {"smallest fixed", 0.0001L, "0.0001"},
        {"fixed, rounded up", 0.00019999L, "0.0002"},
        {"just below fixed", 0.00009999L, "9.999E-5"},
        {"just below fixed, rounded down", 0.000099994L, "9.999E-5"},
        // The extended value nearest 0.00001 lies below it; only the rounding
        // to 18 digits gives 1E-5 rather than 9.999E-6.
        {"1E-5", 0.00001L, "1E-5"},
        {"scientific below", 0.000012345L, "1.235E-5"},
        // Exponents of any length, to the ends of the extended range.
        {"large", 1.5e20L, "1.5E20"},
        {"three-digit negative exponent", 2.5e-300L, "2.5E-300"},
        {"four-digit negative exponent", 1.234e-4000L, "1.234E-4000"},
        {"largest extended", std::numeric_limits<long double>::max(), "1.19E4932"},
        {"smallest subnormal", std::numeric_limits<long double>::denorm_min(), "3.645E-4951"},
        // Negative values: the magnitude rounds, then the sign is written.
        {"negative fixed", -0.5L, "-0.5"},
        {"negative rounded up in magnitude", -9999.5L, "-1E4"},
        {"negative rounded down in magnitude", -1.00049L, "-1"},
        {"negative scientific", -12345.6L, "-1.235E4"},
        {"negative small", -0.00012345L, "-0.0001235"},
        {"zero", 0.0L, "0"},
        {"negative zero", -0.0L, "0"},
        // No figure of a run is one of these; a value that is not finite
        // is still written, as the general format writes it.
        {"infinity", std::numeric_limits<long double>::infinity(), "INF"},
        {"negative infinity", -std::numeric_limits<long double>::infinity(), "-INF"},
        {"not a number", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    };
    ExpectFormats(cases, ".");
}

// The value is written with 18 digits before the fifth-digit rule applies,
// so a value just below a half rounds up when its 18 digits end in 5000...
// Rounding the binary value straight to four digits gets these wrong.
TEST(FormatAverage, RoundsTheEighteenDigitsNotTheBinaryValue) {
    const FormatCase cases[] = {
        // The extended values nearest these decimals all lie below them.
        {"nearest to 0.00012345", 0x8.1725B672EE3425Ap-16L, "0.0001235"},
        {"nearest to 0.10005", 0xC.CE703AFB7E90FF9p-7L, "0.1001"},
        {"nearest to 0.0000012345", 0xA.5B118D5FE938821p-23L, "1.235E-6"},
        {"nearest to 0.0000099995, carries to 1E-5", 0xA.7C386859E42A95p-20L, "1E-5"},
        {"nearest to 0.99995, carries to 1", 0xF.FFCB923A29C779Ap-4L, "1"},
        {"nearest to -0.99995", -0xF.FFCB923A29C779Ap-4L, "-1"},
        // Either side of where the 18 digits stop reading ...5000: 5 and 6
        // units below 9999.5, 8 and 9 units below the value nearest 0.99995.
        // 17 or 19 digits would move these borders.
        {"5 units below 9999.5", 0x9.C3DFFFFFFFFFFFBp10L, "1E4"},
        {"6 units below 9999.5", 0x9.C3DFFFFFFFFFFFAp10L, "9999"},
        {"8 units below 0.99995", 0xF.FFCB923A29C7792p-4L, "1"},
        {"9 units below 0.99995", 0xF.FFCB923A29C7791p-4L, "0.9999"},
    };
    ExpectFormats(cases, ".");
}

TEST(FormatAverage, WritesTheGivenDecimalSeparator) {
    const FormatCase cases[] = {
        {"fixed", 0.5L, "0,5"},
        {"fixed with integer part", -12.3456L, "-12,35"},
        {"small fixed", 0.00012345L, "0,0001235"},
        {"scientific", 12345.6L, "1,235E4"},
        {"no separator when no decimals", 1200.0L, "1200"},
        {"none in short scientific", 20000.0L, "2E4"},
    };
    ExpectFormats(cases, ",");
    EXPECT_EQ(FormatAverage(1.5L, "\xD9\xAB"), "1\xD9\xAB"
                                               "5")
        << "a separator of several bytes is written whole";
}

TEST(FormatAverage, FormatsTheFigureOfAnAverage) {
    // 12345 ticks at 100 MHz over 1000 passes lands just below 0.00012345.
    EXPECT_EQ(FormatAverage(AverageMs(0, 12345, 100'000'000, 1000), "."), "0.0001235");
    EXPECT_EQ(FormatAverage(AverageMs(5'000'000'000, 5'001'203'000, 10'000'000, 1000), "."),
              "0.1203");
}

#if !defined(_WIN32)
TEST(FormatAverage, TakesTheSeparatorFromTheUsersRegionalSettings) {
    {
        ScopedEnvironment german("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(FormatAverage(0.5L), "0,5");
    }
    {
        ScopedEnvironment plain("LC_ALL", "C");
        EXPECT_EQ(FormatAverage(0.5L), "0.5");
    }
}

// A window toolkit may set the process's C locale from the user's settings;
// the separator must still be only the one passed in.
TEST(FormatAverage, IgnoresTheProcesssOwnLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale not generated";
    const std::string fixed = FormatAverage(12.3456L, ".");
    const std::string scientific = FormatAverage(0.000012345L, ".");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(fixed, "12.35");
    EXPECT_EQ(scientific, "1.235E-5");
}
#endif

} // namespace
} // namespace speedtest
