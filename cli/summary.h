#pragma once

#include "report/compare.h"
#include "speedtest/pass_times.h"
#include "speedtest/run.h"
#include "speedtest/types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The passes of every run, pooled per test in speedtest::PassTimes: their
// memory does not grow with the runs or the loops, and the figures read
// from them are within 0.1% of the exact ones (min and max exact).
class PooledPasses {
public:
    void Add(const speedtest::RunResult &run);
    // None without per-call timing.
    const speedtest::PassTimes &Of(speedtest::TSpeedTestId id) const;

private:
    std::array<speedtest::PassTimes, speedtest::kSpeedTestCount> tests_;
};

// The summary block of several runs: an empty line, "Summary of N runs",
// then per test in catalogue order "ID: median A ms [min B ms, max C ms],
// errors E" (the runs' averages, the OR of their errors), each followed,
// with per-call timing, by the per-call line of all runs' passes.
std::vector<std::string> SummaryLines(const std::vector<speedtest::RunResult> &runs,
                                      const PooledPasses &pooled);

// Two device libraries run against each other: the runs of A (`runSides`
// "A") as the baseline, those of B as now.
report::Comparison SidesCompared(const std::vector<speedtest::RunResult> &runs,
                                 const std::vector<std::string> &runSides);

// Its text after the runs, in place of the summary: which file each side
// is, then per test A's and B's median, the change from A to B and the
// p-value.
std::string SidesText(const report::Comparison &comparison, std::string_view fileA,
                      std::string_view fileB, std::string_view decimalSeparator);

// Why run `runNumber` of `runCount` ended early, as one line for standard
// error (without the program's name); nothing for a completed run.
std::optional<std::string> EarlyEndLine(const speedtest::RunResult &run, std::size_t runNumber,
                                        std::size_t runCount);

} // namespace cli
