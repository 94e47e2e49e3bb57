#include "cli/summary.h"

#include "platform/terminal.h"
#include "report/statistics.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"

#include <algorithm>
#include <cstdint>

namespace cli {

namespace {

std::string Ms(long double value) {
    return speedtest::FormatAverage(value) + " ms";
}

} // namespace

void PooledPasses::Add(const speedtest::RunResult &run) {
    for (const speedtest::TestResult &test : run.tests) {
        tests_[speedtest::IndexOf(test.id)].Add(test.passMs);
    }
}

const speedtest::PassTimes &PooledPasses::Of(speedtest::TSpeedTestId id) const {
    return tests_[speedtest::IndexOf(id)];
}

std::vector<std::string> SummaryLines(const std::vector<speedtest::RunResult> &runs,
                                      const PooledPasses &pooled) {
    std::vector<std::string> lines{"", "Summary of " + std::to_string(runs.size()) + " runs"};
    for (const speedtest::TSpeedTestDef &entry : speedtest::SpeedTestCatalogue()) {
        std::vector<long double> averagesMs;
        std::uint32_t errors = 0;
        for (const speedtest::RunResult &run : runs) {
            for (const speedtest::TestResult &test : run.tests) {
                if (test.id == entry.Id) {
                    averagesMs.push_back(test.averageMs);
                    errors |= test.errors;
                }
            }
        }
        if (averagesMs.empty()) {
            continue;
        }
        const auto [lowest, highest] = std::minmax_element(averagesMs.begin(), averagesMs.end());
        lines.push_back(std::string(speedtest::SpeedTestName(entry.Id)) + ": median " +
                        Ms(report::Median(averagesMs)) + " [min " + Ms(*lowest) + ", max " +
                        Ms(*highest) + "], errors " + std::to_string(errors));
        const speedtest::PassTimes &passes = pooled.Of(entry.Id);
        if (passes.Count() > 0) {
            lines.push_back(speedtest::PerCallLine(passes.Spread()));
        }
    }
    return lines;
}

std::optional<std::string> EarlyEndLine(const speedtest::RunResult &run, std::size_t runNumber,
                                        std::size_t runCount) {
    const std::string which =
        runCount == 1 ? "the run"
                      : "run " + std::to_string(runNumber) + " of " + std::to_string(runCount);
    const std::string after = runCount == 1 ? "" : "; no later run and no summary";
    switch (run.end) {
    case speedtest::RunEnd::completed:
        return std::nullopt;
    case speedtest::RunEnd::noSingleDevice:
        return which + " ended early: no single device was found (none, or more than one)" + after;
    case speedtest::RunEnd::stoppedByFailedRead:
        break;
    }
    std::string reason = "a read failed";
    if (run.stop) {
        reason = "the read of " + std::string(speedtest::SpeedTestName(run.stop->test)) +
                 (run.stop->inWarmUp ? " in its warm-up" : " in its timed loop") +
                 " failed with status " + std::to_string(run.stop->status);
    }
    return which + " stopped: " + reason + after;
}

report::Comparison SidesCompared(const std::vector<speedtest::RunResult> &runs,
                                 const std::vector<std::string> &runSides) {
    std::vector<speedtest::RunResult> a;
    std::vector<speedtest::RunResult> b;
    for (std::size_t run = 0; run < runs.size() && run < runSides.size(); ++run) {
        (runSides[run] == "A" ? a : b).push_back(runs[run]);
    }
    return report::Compare(report::TimesOf(a), report::TimesOf(b));
}

std::string SidesText(const report::Comparison &comparison, std::string_view fileA,
                      std::string_view fileB, std::string_view decimalSeparator) {
    const std::string heading =
        "B against A (median of each test's runs)\nA: " + platform::EscapedForTerminal(fileA) +
        "\nB: " + platform::EscapedForTerminal(fileB);
    return report::ComparisonText(comparison, {heading, "A ms", "B ms"}, decimalSeparator);
}

} // namespace cli
