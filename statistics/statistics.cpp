/*
 * Computes summary figures over sets of floating-point values, each refusing an empty set before
 * any arithmetic. The order-based figures sort a copy and leave the choice of rank to
 * speedtest/ranks.h, while the coefficient of variation is put together from the mean and the
 * standard deviation.
 */
#include "statistics/statistics.h"

#include "speedtest/ranks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace statistics {

namespace {

void NeedValues(std::size_t count, const char *figure) {
    if (count == 0) {
        throw std::invalid_argument(std::string(figure) + " of no values");
    }
}

} // namespace

double Mean(const std::vector<double> &values) {
    NeedValues(values.size(), "mean");
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

template <std::floating_point Value> Value Median(const std::vector<Value> &values) {
    NeedValues(values.size(), "median");
    std::vector<Value> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return speedtest::MedianByRank(sorted.size(), [&sorted](std::uint64_t rank) {
        return sorted[static_cast<std::size_t>(rank - 1)];
    });
}

// The template's body is in this file, so only these two types link; a third needs its own line
// here.
template double Median(const std::vector<double> &);
template long double Median(const std::vector<long double> &);

double StandardDeviation(const std::vector<double> &values) {
    NeedValues(values.size(), "standard deviation");
    // One value would divide by n - 1 = 0 below.
    if (values.size() < 2) {
        return 0.0;
    }
    const double mean = Mean(values);
    double squares = 0.0;
    for (const double value : values) {
        squares += (value - mean) * (value - mean);
    }
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double CoefficientOfVariation(const std::vector<double> &values) {
    const double mean = Mean(values);
    // A zero mean must not divide: -1 and 1 deviate by the root of 2 but give 0.
    return mean == 0.0 ? 0.0 : StandardDeviation(values) / mean;
}

std::vector<double> Percentiles(std::vector<double> values, std::span<const double> qs) {
    NeedValues(values.size(), "percentile");
    std::sort(values.begin(), values.end());
    std::vector<double> atQs;
    atQs.reserve(qs.size());
    for (const double q : qs) {
        // Ranks count from 1: for 4 values and q = 0.5 the rank is 2, so index 1 is read.
        atQs.push_back(
            values[static_cast<std::size_t>(speedtest::NearestRank(q, values.size()) - 1)]);
    }
    return atQs;
}

} // namespace statistics
