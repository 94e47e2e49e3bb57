/*
 * Checks, on hand-built results, the lines cli::SummaryLines gives for a set of runs and the one
 * cli::EarlyEndLine gives for a run that ended early. The summary tests build their entries with
 * Measured, gather the runs through test_support::ResultsOf and compare the whole list of lines,
 * so a changed word, order or blank line fails them. The early-end test walks a table of runs,
 * each with its expected line.
 */
#include "cli/summary.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using speedtest::RunResult;
using speedtest::TestResult;
using speedtest::TSpeedTestId;
using testing::ElementsAre;

// averageMs and passMs are set independently, so a test can tell which of the two a figure comes
// from.
TestResult Measured(TSpeedTestId id, long double averageMs, std::uint32_t errors,
                    std::vector<double> passMs = {}) {
    TestResult test{.id = id, .loopCount = 2};
    test.averageMs = averageMs;
    test.errors = errors;
    test.passMs = std::move(passMs);
    return test;
}

// Per test in catalogue order, whatever order the runs list them in: the
// median of the runs' averages (the mean of the middle two for an even
// count), their min and max, and the OR of their errors.
TEST(SummaryLines, GiveEachTestsAveragesAcrossTheRuns) {
    const std::vector<RunResult> runs{
        {.tests = {Measured(TSpeedTestId::cbC3Scan, 0.5L, 0),
                   Measured(TSpeedTestId::cbDACDirect1, 0.125L, 1)}},
        {.tests = {Measured(TSpeedTestId::cbDACDirect1, 0.25L, 4),
                   Measured(TSpeedTestId::cbC3Scan, 0.75L, 0)}},
    };
    // Medians: (0.125 + 0.25) / 2 = 0.1875 and (0.5 + 0.75) / 2 = 0.625; errors 1 | 4 = 5. With no
    // passes given, no per-call line is expected.
    EXPECT_THAT(cli::SummaryLines(test_support::ResultsOf(runs)),
                ElementsAre("", "Summary of 2 runs",
                            "cbDACDirect1: median 0.1875 ms [min 0.125 ms, max 0.25 ms], errors 5",
                            "cbC3Scan: median 0.625 ms [min 0.5 ms, max 0.75 ms], errors 0"));
}

TEST(SummaryLines, PerCallFiguresPoolEveryRunsPasses) {
    const results::Results results = test_support::ResultsOf({
        {.tests = {Measured(TSpeedTestId::cbFWScan, 2, 0, {1, 1, 4})}},
        {.tests = {Measured(TSpeedTestId::cbFWScan, 3, 0, {2, 3, 3})}},
        {.tests = {Measured(TSpeedTestId::cbFWScan, 1, 0, {1, 1, 1})}},
    });
    // Sorted, the passes are 1 1 1 1 1 2 3 3 4: the fifth is the median, the last both p99 and
    // max.
    EXPECT_THAT(cli::SummaryLines(results),
                ElementsAre("", "Summary of 3 runs",
                            "cbFWScan: median 2 ms [min 1 ms, max 3 ms], errors 0",
                            "per call: min 1 ms, median 1 ms, p99 4 ms, max 4 ms"));
    EXPECT_EQ(results.Tests().front().pooledPasses.Count(), 9u);
}

} // namespace

namespace {

// One line on standard error says why a run ended early.
TEST(EarlyEndLine, SaysWhichRunEndedAndWhy) {
    using speedtest::RunEnd;
    using speedtest::RunStop;
    struct EndCase {
        const char *name = nullptr;
        RunResult run;
        std::size_t runNumber = 0;
        std::size_t runCount = 0;
        std::optional<std::string> line;
    };
    // A single run drops its number and the closing words about later runs; run 3 of 3 keeps both.
    // A completed run gives no line.
    const EndCase cases[] = {
        {"completed", {RunEnd::completed, {}, std::nullopt}, 1, 1, std::nullopt},
        {"C3 stop in run 3 of 3",
         {RunEnd::stoppedByFailedRead, {}, RunStop{TSpeedTestId::cbC3Scan, 16, false}},
         3,
         3,
         "run 3 of 3 stopped: the read of cbC3Scan in its timed loop failed with status 16; no "
         "later run and no summary"},
        {"C3 stop in the warm-up of a single run",
         {RunEnd::stoppedByFailedRead, {}, RunStop{TSpeedTestId::cbC3Scan, 2, true}},
         1,
         1,
         "the run stopped: the read of cbC3Scan in its warm-up failed with status 2"},
        {"no device in run 2 of 5",
         {RunEnd::noSingleDevice, {}, std::nullopt},
         2,
         5,
         "run 2 of 5 ended early: no single device was found (none, or more than one); no later "
         "run and no summary"},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cli::EarlyEndLine(c.run, c.runNumber, c.runCount), c.line);
    }
}

} // namespace
