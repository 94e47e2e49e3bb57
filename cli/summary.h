#pragma once

#include "speedtest/pass_times.h"
#include "speedtest/run.h"
#include "speedtest/types.h"

#include <array>
#include <string>
#include <vector>

namespace cli {

// The passes of every run, pooled per test; their memory grows with the
// distinct pass times, not with the runs.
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

} // namespace cli
