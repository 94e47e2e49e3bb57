#pragma once

#include <vector>

namespace statistics {

// The two-sided p-value of the Mann-Whitney U test of two samples, as
// Google Benchmark's compare tool gets it: exact when one sample has at
// most 8 values and no value occurs twice (and the samples' sizes multiply
// to at most a million, which bounds its time and memory), else the
// normal approximation with the tie correction and a continuity correction
// of 1/2. Both samples must hold at least one value.
double MannWhitneyPValue(const std::vector<double> &first, const std::vector<double> &second);

} // namespace statistics
