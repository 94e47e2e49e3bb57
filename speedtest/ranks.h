#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Which ranks the tool's figures read, 1 being the smallest value. Every
// median and quantile the tool reports follows these rules, whether its
// values sit in a sorted vector or in the pass-time histogram; they live
// here because both the run's pass times and the report (which builds on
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

// The nearest rank of quantile q (clamped to [0, 1]) among `count` values
// (at least one): the smallest rank with at least q of the values at or
// below it, and rank 1 for q = 0.
inline std::uint64_t NearestRank(double q, std::uint64_t count) {
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count));
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rank));
}

} // namespace speedtest
