#include "speedtest/pass_times.h"

#include <gtest/gtest.h>

#include <vector>

namespace speedtest {
namespace {

struct SpreadCase {
    const char *name;
    std::vector<double> passMs;
    PassSpread expected;
};

// Median: the middle pass, or the mean of the two middle ones. p99: the
// nearest rank, ceil(0.99 * count), so one slow pass in 100 is not seen and
// one in 99 is.
TEST(PassTimes, SpreadIsMinMedianNearestRankP99AndMax) {
    std::vector<double> hundred(99, 1.0);
    hundred.push_back(9.0);
    std::vector<double> hundredAndOne = hundred;
    hundredAndOne.push_back(9.0);
    const SpreadCase cases[] = {
        {"one pass", {0.125}, {0.125, 0.125, 0.125, 0.125}},
        {"odd count, any order", {3, 1, 2}, {1, 2, 3, 3}},
        {"even count: mean of the middle two", {4, 1, 3, 2}, {1, 2.5, 4, 4}},
        {"repeated times", {2, 2, 2, 5}, {2, 2, 5, 5}},
        {"one slow pass in 100", hundred, {1, 1, 1, 9}},
        {"two slow passes in 101", hundredAndOne, {1, 1, 9, 9}},
    };
    for (const SpreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        PassTimes times;
        times.Add(c.passMs);
        const PassSpread spread = times.Spread();
        EXPECT_EQ(spread.minMs, c.expected.minMs);
        EXPECT_EQ(spread.medianMs, c.expected.medianMs);
        EXPECT_EQ(spread.p99Ms, c.expected.p99Ms);
        EXPECT_EQ(spread.maxMs, c.expected.maxMs);
        EXPECT_EQ(times.Count(), c.passMs.size());
    }
}

TEST(PassTimes, PoolsThePassesOfSeveralRuns) {
    PassTimes first;
    first.Add(std::vector<double>{1, 2});
    PassTimes second;
    second.Add(std::vector<double>{2, 7});
    PassTimes pooled;
    pooled.Add(first);
    pooled.Add(second);
    EXPECT_EQ(pooled.Count(), 4u);
    const std::vector<PassTimes::TimeCount> counts{{1, 1}, {2, 2}, {7, 1}};
    EXPECT_EQ(pooled.Counts(), counts);
    EXPECT_EQ(pooled.Spread().medianMs, 2.0);
    EXPECT_EQ(pooled.Spread().maxMs, 7.0);
}

TEST(PerCallLine, WritesEachFigureInTheAveragesFormat) {
    EXPECT_EQ(PerCallLine({0.12345, 0.125, 0.25, 1.5}),
              "per call: min 0.1235 ms, median 0.125 ms, p99 0.25 ms, max 1.5 ms");
    EXPECT_EQ(PerCallLine({0.00001, 12345.6, 0, 20000}),
              "per call: min 1E-5 ms, median 1.235E4 ms, p99 0 ms, max 2E4 ms");
}

} // namespace
} // namespace speedtest
