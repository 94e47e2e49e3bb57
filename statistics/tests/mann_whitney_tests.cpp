/*
 * Checks the p-value against fixed reference figures, one table row per case, and the refusal of
 * an empty sample. The rows reach the exact count as well as the normal approximation, chosen
 * because of ties, because both samples have more than 8 values, or because the sizes multiply
 * past the exact limit.
 */
#include "statistics/mann_whitney.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MannWhitneyCase {
    const char *what;
    std::vector<double> first;
    std::vector<double> second;
    double pValue; // as SciPy's mannwhitneyu gives it, two-sided
};

// The count starts at 1, so Steps(1, 10, 4) runs from 5 to 14 and shares 5 to 9 with Steps(1, 9):
// five ties.
std::vector<double> Steps(double step, int count, double offset = 0) {
    std::vector<double> values;
    for (int i = 1; i <= count; ++i) {
        values.push_back(offset + step * i);
    }
    return values;
}

// Values between those of Steps(0.013, ...), far apart.
std::vector<double> Spread(int count) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The 0.0065 is half a step of 0.013, so no value ties with a step: the first lies between
        // steps 12345 and 12346, and the eighth, just past step 187345, is still inside 200,000
        // steps.
        values.push_back(0.013 * (25000 * i + 12345) + 0.0065);
    }
    return values;
}

class MannWhitneyTest : public testing::TestWithParam<MannWhitneyCase> {};

TEST_P(MannWhitneyTest, GivesThePValueOfTheCompareTool) {
    const MannWhitneyCase &test = GetParam();
    EXPECT_NEAR(statistics::MannWhitneyPValue(test.first, test.second), test.pValue, 1e-12)
        << test.what;
    // The function takes the larger of the two U values, so exchanging the samples must not change
    // the result.
    EXPECT_NEAR(statistics::MannWhitneyPValue(test.second, test.first), test.pValue, 1e-12)
        << test.what << " (sides swapped)";
}

// Two rows by hand: for 1, 2 against 3, 4 one of 6 arrangements is as extreme, doubled to 2/6; all
// equal gives a spread of 0, a z of minus infinity and 2 before the clamp to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MannWhitneyTest,
    testing::Values(
        MannWhitneyCase{"exact, 2 vs 2, apart", {1, 2}, {3, 4}, 0.3333333333333333},
        MannWhitneyCase{"exact, 3 vs 3, apart", {1, 2, 3}, {4, 5, 6}, 0.1},
        MannWhitneyCase{"exact, 3 vs 3, interleaved", {1, 3, 5}, {2, 4, 6}, 0.7},
        MannWhitneyCase{"exact, 4 vs 5",
                        {10.5, 11.2, 9.8, 10.1},
                        {12.0, 11.9, 12.5, 13.1, 12.2},
                        0.015873015873015872},
        MannWhitneyCase{
            "exact, 3 vs 30", {0.45, 0.5, 0.6}, Steps(0.013, 30), 0.00036656891495601173},
        MannWhitneyCase{
            "exact, 3 vs 30, inside", {0.05, 0.2, 0.33}, Steps(0.013, 30), 0.9296187683284454},
        MannWhitneyCase{"exact, 8 vs 30",
                        {0.101, 0.2005, 0.3003, 0.0502, 0.1503, 0.2507, 0.3509, 0.0011},
                        Steps(0.013, 30),
                        0.5858015619825269},
        MannWhitneyCase{"ties: normal approximation", {1, 2, 2, 3}, {2, 4, 5}, 0.19908985214820463},
        MannWhitneyCase{"all equal", {5, 5}, {5, 5}, 1.0},
        MannWhitneyCase{"9 vs 10 with ties", Steps(1, 9), Steps(1, 10, 4), 0.008830751328240488},
        MannWhitneyCase{"10 vs 12: normal approximation", Steps(0.37, 10), Steps(0.41, 12, 0.05),
                        0.3067620949424035},
        // Exact, this would be 0.9940584564196459, at 8 * 200,000 steps
        // and as many numbers held.
        MannWhitneyCase{"8 vs 200,000: past the exact limit, the normal approximation", Spread(8),
                        Steps(0.013, 200000), 0.993943966274496}));

TEST(MannWhitneyTest, RefusesAnEmptySample) {
    EXPECT_THROW(statistics::MannWhitneyPValue({}, {1.0}), std::invalid_argument);
}

} // namespace
