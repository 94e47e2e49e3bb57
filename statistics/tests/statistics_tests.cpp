/*
 * Checks the summary figures on small sets whose results can be worked out by hand, and the median
 * also against the spread from speedtest/pass_times.h. Several inputs are unsorted, since the
 * functions must do their own ordering.
 */
#include "statistics/statistics.h"

#include "speedtest/pass_times.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using testing::ElementsAre;

struct MedianCase {
    const char *what;
    std::vector<double> values;
    double median;
};

TEST(StatisticsTest, MedianIsTheMiddleValueOrTheMeanOfTheTwoMiddleOnes) {
    // In the last two rows the middle values add to more than the largest double, so halving a
    // plain sum would give infinity.
    const MedianCase cases[] = {
        {"one value", {7.5}, 7.5},
        {"odd count, unsorted", {9, 1, 5}, 5},
        {"even count, unsorted", {4, 1, 3, 2}, 2.5},
        {"even count with ties in the middle", {1, 2, 2, 8}, 2},
        {"negative values", {-3, -1}, -2},
        {"two middle values whose sum overflows", {1.7e308, 1.7e308}, 1.7e308},
        {"the largest doubles",
         {1.7976931348623157e308, 1.7976931348623157e308},
         1.7976931348623157e308},
    };
    for (const MedianCase &c : cases) {
        EXPECT_EQ(statistics::Median(c.values), c.median) << c.what;
    }
}

// The runner's summary takes the median of its extended-precision
// averages: the mean of the two middle ones keeps digits a double has not.
TEST(StatisticsTest, MedianOfExtendedValuesKeepsTheirPrecision) {
    const long double low = 1.0L;
    // This needs a long double with at least 61 fraction bits, as x87's has; a double has 52 and
    // would round both this value and the median to 1.
    const long double high = 1.0L + std::ldexp(1.0L, -60);
    const long double median = statistics::Median(std::vector<long double>{high, low});
    EXPECT_EQ(median, 1.0L + std::ldexp(1.0L, -61));
    EXPECT_NE(median, static_cast<long double>(static_cast<double>(median)));
}

// The pass times' exact spread and the report's median follow one rule.
TEST(StatisticsTest, MedianAgreesWithTheExactSpreadOfPasses) {
    // One even count and one odd: the first averages 0.2 and 0.3, the second takes 0.25 as it
    // stands. Equality is exact, so both sides must round alike.
    for (const std::vector<double> &passes :
         {std::vector<double>{0.5, 0.1, 0.3, 0.2}, std::vector<double>{0.25, 0.125, 1.0}}) {
        EXPECT_EQ(statistics::Median(passes), speedtest::ExactSpread(passes).medianMs);
    }
}

TEST(StatisticsTest, MeanStandardDeviationAndCoefficientOfVariation) {
    const std::vector<double> values{2, 4, 4, 4, 5, 5, 7, 9};
    EXPECT_DOUBLE_EQ(statistics::Mean(values), 5.0);
    // The sample deviation: the squares' sum (32) over n - 1.
    EXPECT_DOUBLE_EQ(statistics::StandardDeviation(values), std::sqrt(32.0 / 7.0));
    EXPECT_DOUBLE_EQ(statistics::CoefficientOfVariation(values), std::sqrt(32.0 / 7.0) / 5.0);

    EXPECT_EQ(statistics::StandardDeviation({3.0}), 0.0) << "one value has no spread";
    // The deviation here is the root of 2, so the 0 comes from the zero-mean rule and not from a
    // lack of spread.
    EXPECT_EQ(statistics::CoefficientOfVariation({-1.0, 1.0}), 0.0) << "a mean of 0";
}

TEST(StatisticsTest, PercentilesByNearestRank) {
    std::vector<double> hundred;
    // Filled from 100 down to 1, so a missing sort would show.
    for (int i = 100; i >= 1; --i) {
        hundred.push_back(i);
    }
    const double qs[] = {0.0, 0.01, 0.5, 0.505, 0.99, 1.0, 1.5, -1.0};
    // At q = 0.505 the rank 50.5 goes up to 51; 0 still takes the first value, and 1.5 and -1 are
    // clamped to 1 and 0.
    EXPECT_THAT(statistics::Percentiles(hundred, qs), ElementsAre(1, 1, 50, 51, 99, 100, 100, 1));
    const double middle[] = {0.5};
    EXPECT_THAT(statistics::Percentiles({4, 1, 3, 2}, middle), ElementsAre(2))
        << "nearest rank, not the mean of the two middle values";
}

TEST(StatisticsTest, NoValuesIsAnError) {
    const std::vector<double> none;
    const double q[] = {0.5};
    EXPECT_THROW(statistics::Mean(none), std::invalid_argument);
    EXPECT_THROW(statistics::Median(none), std::invalid_argument);
    EXPECT_THROW(statistics::Median(std::vector<long double>{}), std::invalid_argument);
    EXPECT_THROW(statistics::StandardDeviation(none), std::invalid_argument);
    // This one has no check of its own before the mean, which throws for it.
    EXPECT_THROW(statistics::CoefficientOfVariation(none), std::invalid_argument);
    EXPECT_THROW(statistics::Percentiles(none, q), std::invalid_argument);
}

} // namespace
