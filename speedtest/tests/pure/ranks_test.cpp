#include "speedtest/ranks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace speedtest {
namespace {

struct RankCase {
    const char *name;
    Quantile q;
    std::uint64_t count;
    std::uint64_t rank;
};

// ceil(q * count), taken in integers: the same rank on every build, where
// floating point would round 1/100 of 100 up to 2 with extended
// intermediates.
TEST(NearestRank, IsTheCeilingOfTheFractionOfTheCount) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint32_t kLargestDenominator = std::numeric_limits<std::uint32_t>::max();
    const RankCase cases[] = {
        {"a hundredth of a hundred", {1, 100}, 100, 1},
        {"just over a whole rank", {101, 200}, 100, 51},
        {"p99 of 100", {99, 100}, 100, 99},
        {"p99 of 101: 99.99 rounds up", {99, 100}, 101, 100},
        {"p99 of one value", {99, 100}, 1, 1},
        {"the median of an even count", {1, 2}, 4, 2},
        {"q of 0 is the first rank", {0, 7}, 5, 1},
        {"q of 1 is the last", {3, 3}, 5, 5},
        {"q above 1 is the last", {3, 2}, 5, 5},
        // (2^64 - 1) * (d - 1) / d for d = 2^32 - 1: the product would not
        // fit in 64 bits; 2^64 - 1 is d * (2^32 + 1).
        {"the largest count and denominator",
         {kLargestDenominator - 1, kLargestDenominator},
         kMost,
         kMost - (std::uint64_t{1} << 32U) - 1},
    };
    for (const RankCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearestRank(c.q, c.count), c.rank);
    }
}

} // namespace
} // namespace speedtest
