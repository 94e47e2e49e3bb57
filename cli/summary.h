#pragma once

#include "comparison/compare.h"
#include "results/results.h"
#include "speedtest/run.h"
#include "speedtest/types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The summary block of several runs: an empty line, "Summary of N runs",
// then per test in catalogue order "ID: median A ms [min B ms, max C ms],
// errors E" (the runs' averages, the OR of their errors), each followed,
// with per-call timing, by the per-call line of all runs' passes, pooled:
// within 0.1% of the exact figures (min and max exact).
std::vector<std::string> SummaryLines(const results::Results &results);

// Two device libraries run against each other: the runs of A as the
// baseline, those of B as now.
comparison::Comparison SidesCompared(const results::Results &results);

// Its text after the runs, in place of the summary: which file each side
// is, then per test A's and B's median, the change from A to B and the
// p-value.
std::string SidesText(const comparison::Comparison &comparison, std::string_view fileA,
                      std::string_view fileB, std::string_view decimalSeparator);

// Why run `runNumber` of `runCount` ended early, as one line for standard
// error (without the program's name); nothing for a completed run.
std::optional<std::string> EarlyEndLine(const speedtest::RunResult &run, std::size_t runNumber,
                                        std::size_t runCount);

} // namespace cli
