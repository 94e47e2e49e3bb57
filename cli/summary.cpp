/*
 * Turns finished results into the text shown after the runs: a summary of repeated runs, the
 * comparison of two libraries, or the reason a run ended early. The functions only build strings
 * and leave the writing to their caller. Times are formatted through Ms in the summary, while the
 * comparison module lays out the two-sided table.
 */
#include "cli/summary.h"

#include "platform/terminal.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"
#include "statistics/statistics.h"

#include <algorithm>

namespace cli {

namespace {

std::string Ms(long double value) {
    return speedtest::FormatAverage(value) + " ms";
}

} // namespace

std::vector<std::string> SummaryLines(const results::Results &results) {
    std::vector<std::string> lines{"",
                                   "Summary of " + std::to_string(results.Runs().size()) + " runs"};
    for (const results::TestResults &test : results.Tests()) {
        const std::vector<long double> averagesMs = test.AveragesMs();
        // Both iterators are dereferenced below, so each test in the results needs at least one
        // average.
        const auto [lowest, highest] = std::minmax_element(averagesMs.begin(), averagesMs.end());
        lines.push_back(std::string(speedtest::SpeedTestName(test.id)) + ": median " +
                        Ms(statistics::Median(averagesMs)) + " [min " + Ms(*lowest) + ", max " +
                        Ms(*highest) + "], errors " + std::to_string(test.Errors()));
        // No pooled passes means there is no spread to describe, so the line is left out.
        if (test.pooledPasses.Count() > 0) {
            lines.push_back(speedtest::PerCallLine(test.pooledPasses.Spread()));
        }
    }
    return lines;
}

std::optional<std::string> EarlyEndLine(const speedtest::RunResult &run, std::size_t runNumber,
                                        std::size_t runCount) {
    const std::string which =
        runCount == 1 ? "the run"
                      : "run " + std::to_string(runNumber) + " of " + std::to_string(runCount);
    // A single run has no later runs or summary to lose, so the addition is made only for several.
    const std::string after = runCount == 1 ? "" : "; no later run and no summary";
    switch (run.end) {
    case speedtest::RunEnd::completed:
        return std::nullopt;
    case speedtest::RunEnd::noSingleDevice:
        return which + " ended early: no single device was found (none, or more than one)" + after;
    case speedtest::RunEnd::stoppedByFailedRead:
        // Leaves the switch for the text below, which only this ending needs.
        break;
    }
    // Stands as the whole reason when the run holds no details of the failed read.
    std::string reason = "a read failed";
    if (run.stop) {
        reason = "the read of " + std::string(speedtest::SpeedTestName(run.stop->test)) +
                 (run.stop->inWarmUp ? " in its warm-up" : " in its timed loop") +
                 " failed with status " + std::to_string(run.stop->status);
    }
    return which + " stopped: " + reason + after;
}

comparison::Comparison SidesCompared(const results::Results &results) {
    // The labels must match the side names stored with the results, and their order matters: A is
    // the baseline, so a change reads as B relative to A.
    return comparison::Compare(comparison::TimesOf(results, "A"),
                               comparison::TimesOf(results, "B"));
}

std::string SidesText(const comparison::Comparison &comparison, std::string_view fileA,
                      std::string_view fileB, std::string_view decimalSeparator) {
    // File names may hold control characters, so they are escaped before they join the heading.
    const std::string heading =
        "B against A (median of each test's runs)\nA: " + platform::EscapedForTerminal(fileA) +
        "\nB: " + platform::EscapedForTerminal(fileB);
    return comparison::ComparisonText(comparison, {heading, "A ms", "B ms"}, decimalSeparator);
}

} // namespace cli
