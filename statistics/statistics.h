#pragma once

#include <concepts>
#include <span>
#include <vector>

// Figures over a plain set of values, in any order: what the exports, the
// comparison, the runner's summary and the benchmarks say about several
// runs. Each throws std::invalid_argument for a set with no values.
namespace statistics {

double Mean(const std::vector<double> &values);

// The middle value, or the mean of the two middle ones for an even count
// (speedtest::MedianByRank). Also over the run's extended-precision
// averages, so that a median of them loses no digit.
template <std::floating_point Value> Value Median(const std::vector<Value> &values);

// The sample standard deviation (n - 1); 0 for a single value.
double StandardDeviation(const std::vector<double> &values);

// The standard deviation as a fraction of the mean; 0 when the mean is 0.
double CoefficientOfVariation(const std::vector<double> &values);

// The values at the quantiles qs (each clamped to [0, 1]), by nearest rank
// (speedtest::NearestRank), in the order of qs.
std::vector<double> Percentiles(std::vector<double> values, std::span<const double> qs);

} // namespace statistics
