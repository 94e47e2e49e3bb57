#include "speedtest/pass_times.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace speedtest {
namespace {

using testing::ElementsAre;

struct SpreadCase {
    const char *name;
    std::vector<double> passMs;
    PassSpread expected;
};

// Median: the middle pass, or the mean of the two middle ones. p99: the
// nearest rank, ceil(0.99 * count), so one slow pass in 100 is not seen and
// one in 99 is.
TEST(ExactSpread, IsMinMedianNearestRankP99AndMax) {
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
        {"times of no round value",
         {0.1234567, 0.1234568, 0.1234566},
         {0.1234566, 0.1234567, 0.1234568, 0.1234568}},
    };
    for (const SpreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PassSpread spread = ExactSpread(c.passMs);
        EXPECT_EQ(spread.minMs, c.expected.minMs);
        EXPECT_EQ(spread.medianMs, c.expected.medianMs);
        EXPECT_EQ(spread.p99Ms, c.expected.p99Ms);
        EXPECT_EQ(spread.maxMs, c.expected.maxMs);
    }
}

PassTimes Pooled(const std::vector<double> &passMs) {
    PassTimes times;
    times.Add(passMs);
    return times;
}

// Within the histogram's stated precision of the exact value.
testing::Matcher<double> Near(double exact) {
    return testing::DoubleNear(exact, std::abs(exact) * PassTimes::kRelativePrecision);
}

// A bucket is 1/1024 of its power of two wide: 1.0 and the largest double
// under 1 + 2^-10 share one, 1 + 2^-10 starts the next, and the largest
// double under 1.0 lies in the octave below.
TEST(PassTimes, BucketEdgesAreExactPowersOfTwoAndTheirTenBitSteps) {
    const double width = std::ldexp(1.0, -10);
    struct EdgeCase {
        const char *name;
        std::vector<double> passMs;
        std::size_t buckets;
    };
    const EdgeCase cases[] = {
        {"edge and just under the next edge", {1.0, std::nextafter(1.0 + width, 0.0)}, 1},
        {"edge and the next edge", {1.0, 1.0 + width}, 2},
        {"edge and just under it", {std::nextafter(1.0, 0.0), 1.0}, 2},
        {"the last bucket of an octave and the next octave",
         {2.0 - width / 2, std::nextafter(2.0, 0.0), 2.0},
         2},
        {"at 1 ns, the counter's resolution", {1e-6, 1.0000001e-6}, 1},
        {"the range's low edge and just under it",
         {std::ldexp(1.0, PassTimes::kLowestExponent),
          std::nextafter(std::ldexp(1.0, PassTimes::kLowestExponent), 0.0)},
         2},
    };
    for (const EdgeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pooled(c.passMs).Buckets().size(), c.buckets);
    }
    // A bucket reads back as the mean of its times.
    const PassTimes three = Pooled({1.0, 1.0 + width / 4, 2.0});
    EXPECT_THAT(three.Buckets(),
                ElementsAre(PassTimes::Bucket{1.0 + width / 8, 2}, PassTimes::Bucket{2.0, 1}));
}

// Every rank read back lies within 2^-10 of the exact value at that rank,
// over times from 1 ns to hours; count, min and max are exact, and so are
// the first and last rank.
TEST(PassTimes, EveryRankIsWithinThreeSignificantDigitsMinAndMaxExact) {
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> exponent(-6.0, 7.0); // 1 ns to 2.8 h, in ms
    std::vector<double> passMs(20000);
    for (double &ms : passMs) {
        ms = std::pow(10.0, exponent(random));
    }
    const PassTimes times = Pooled(passMs);
    std::vector<double> sorted = passMs;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(times.Count(), sorted.size());
    EXPECT_EQ(times.Min(), sorted.front());
    EXPECT_EQ(times.Max(), sorted.back());
    EXPECT_EQ(times.AtRank(1), sorted.front());
    EXPECT_EQ(times.AtRank(sorted.size()), sorted.back());
    std::vector<std::uint64_t> ranks(sorted.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        ranks[i] = i + 1;
    }
    const std::vector<double> values = times.AtRanks(ranks);
    double worst = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        worst = std::max(worst, std::abs(values[i] - sorted[i]) / sorted[i]);
    }
    EXPECT_LE(worst, PassTimes::kRelativePrecision);
    EXPECT_GT(worst, PassTimes::kRelativePrecision / 2); // the bound is the real one

    const PassSpread exact = ExactSpread(passMs);
    const PassSpread pooled = times.Spread();
    EXPECT_EQ(pooled.minMs, exact.minMs);
    EXPECT_THAT(pooled.medianMs, Near(exact.medianMs));
    EXPECT_THAT(pooled.p99Ms, Near(exact.p99Ms));
    EXPECT_EQ(pooled.maxMs, exact.maxMs);
    EXPECT_THAT(times.ValueAtQuantile({1, 2}), Near(sorted[sorted.size() / 2 - 1]));
    EXPECT_EQ(times.ValueAtQuantile({0, 1}), sorted.front());
    EXPECT_EQ(times.ValueAtQuantile({1, 1}), sorted.back());
}

// A bucket that holds one distinct time reads back exactly.
TEST(PassTimes, SpreadOfFewDistinctTimesIsExact) {
    std::vector<double> hundred(99, 1.0);
    hundred.push_back(9.0);
    std::vector<double> hundredAndOne = hundred;
    hundredAndOne.push_back(9.0);
    const SpreadCase cases[] = {
        {"one pass", {0.125}, {0.125, 0.125, 0.125, 0.125}},
        {"even count: mean of the middle two", {4, 1, 3, 2}, {1, 2.5, 4, 4}},
        {"times at bucket edges", {0.125, 0.125, 0.25, 1.0, 1.0}, {0.125, 0.25, 1.0, 1.0}},
        {"one slow pass in 100", hundred, {1, 1, 1, 9}},
        {"two slow passes in 101", hundredAndOne, {1, 1, 9, 9}},
    };
    for (const SpreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PassSpread spread = Pooled(c.passMs).Spread();
        EXPECT_EQ(spread.minMs, c.expected.minMs);
        EXPECT_EQ(spread.medianMs, c.expected.medianMs);
        EXPECT_EQ(spread.p99Ms, c.expected.p99Ms);
        EXPECT_EQ(spread.maxMs, c.expected.maxMs);
    }
}

// Outside the range: the times under 2^-20 ms (0 included) share a bucket,
// and so do those over 2^32 ms; each reads back as its bucket's mean.
TEST(PassTimes, ZeroAndHugeTimesAreCountedAndReadBackWithinMinAndMax) {
    const double huge = std::ldexp(1.0, PassTimes::kHighestExponent);
    struct RangeCase {
        const char *name;
        std::vector<double> passMs;
        std::vector<double> atRanks;
    };
    const RangeCase cases[] = {
        {"zeros", {0, 0, 0}, {0, 0, 0}},
        {"zeros and a time", {0, 0, 0.5}, {0, 0, 0.5}},
        {"under the range", {1e-9, 2e-9, 3e-9}, {1e-9, 2e-9, 3e-9}},
        {"under the range with a time in it", {0, 4e-9, 1.0}, {0, 2e-9, 1.0}},
        {"over the range",
         {1.0, huge * 3, huge * 5, huge * 7},
         {1.0, huge * 5, huge * 5, huge * 7}},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PassTimes times = Pooled(c.passMs);
        EXPECT_EQ(times.Count(), c.passMs.size());
        std::vector<double> values;
        for (std::uint64_t rank = 1; rank <= times.Count(); ++rank) {
            values.push_back(times.AtRank(rank));
        }
        EXPECT_EQ(values, c.atRanks);
    }
}

TEST(PassTimes, MergeEqualsAddingEveryTime) {
    const std::vector<double> first{0.125, 0.1251, 3.0, 0.0};
    const std::vector<double> second{0.1249, 7e3, 0.125, 1e-5};
    std::vector<double> all = first;
    all.insert(all.end(), second.begin(), second.end());
    const PassTimes added = Pooled(all);

    PassTimes merged = Pooled(first);
    merged.Merge(Pooled(second));
    PassTimes intoEmpty;
    intoEmpty.Merge(Pooled(first));
    intoEmpty.Merge(Pooled(second));
    intoEmpty.Merge(PassTimes{});
    for (const PassTimes *times : {&merged, &intoEmpty}) {
        EXPECT_EQ(times->Count(), added.Count());
        EXPECT_EQ(times->Min(), added.Min());
        EXPECT_EQ(times->Max(), added.Max());
        EXPECT_EQ(times->Buckets(), added.Buckets());
    }
    EXPECT_EQ(added.Count(), 8u);
    // 0.125 (twice) and 0.1251 share a bucket; 0.1249 is in the octave below.
    EXPECT_EQ(added.Buckets().size(), 6u);
}

// The store's size depends on the octaves its times fall into, not on how
// many times it holds: a million distinct times in one power of two take
// at most its 1024 buckets.
TEST(PassTimes, SizeDoesNotGrowWithTheCount) {
    PassTimes times;
    for (int i = 0; i < 1000000; ++i) {
        times.Add(0.125 + 0.125 * i / 1000000.0);
    }
    EXPECT_EQ(times.Buckets().size(), 1024u);
    EXPECT_EQ(times.Count(), 1000000u);
    EXPECT_EQ(times.Max(), 0.125 + 0.125 * 999999 / 1000000.0);
}

TEST(PerCallLine, WritesEachFigureInTheAveragesFormat) {
    EXPECT_EQ(PerCallLine({0.12345, 0.125, 0.25, 1.5}),
              "per call: min 0.1235 ms, median 0.125 ms, p99 0.25 ms, max 1.5 ms");
    EXPECT_EQ(PerCallLine({0.00001, 12345.6, 0, 20000}),
              "per call: min 1E-5 ms, median 1.235E4 ms, p99 0 ms, max 2E4 ms");
}

} // namespace
} // namespace speedtest
