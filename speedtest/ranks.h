#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Which ranks the tool's figures read, 1 being the smallest value. Every
// median and quantile the tool reports follows these rules, whether its
// values sit in a sorted vector or in the pass-time histogram; they live
// here because both the run's pass times and the outputs (which build on
// the run) reach them.
namespace speedtest {

// The median of `count` values (at least one) that `at` gives by rank: the
// middle value for an odd count, the mean of the two middle ones for an
// even count.
template <typename AtRank> auto MedianByRank(std::uint64_t count, const AtRank &at) {
    const std::uint64_t middle = (count + 1) / 2;
    if (count % 2 == 1) {
        return at(middle);
    }
    const auto low = at(middle);
    const auto high = at(middle + 1);
    // Halved first only where the sum would overflow, so that every other
    // median keeps its last digit.
    const auto sum = low + high;
    return std::isfinite(sum) ? sum / 2 : low / 2 + high / 2;
}

// A quantile as a fraction of the values, numerator / denominator: 99 / 100
// for p99. A rank is a count, so it is taken in integers: in floating
// point, ceil(0.01 * 100) is 1 or 2 depending on how the product is rounded
// (0.01 has no exact binary form), and builds would disagree.
struct Quantile {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 1; // not 0
};

// The nearest rank of quantile q among `count` values (at least one): the
// smallest rank with at least q of the values at or below it, ceil(q *
// count); rank 1 for q = 0, and `count` for q of 1 or more.
constexpr std::uint64_t NearestRank(Quantile q, std::uint64_t count) {
    if (q.numerator >= q.denominator) {
        return count;
    }
    // count = whole * denominator + rest, so that no product overflows:
    // rest * numerator stays below denominator squared.
    const std::uint64_t whole = count / q.denominator;
    const std::uint64_t rest = count % q.denominator;
    const std::uint64_t rank =
        whole * q.numerator + (rest * q.numerator + q.denominator - 1) / q.denominator;
    return std::max<std::uint64_t>(1, rank);
}

} // namespace speedtest
