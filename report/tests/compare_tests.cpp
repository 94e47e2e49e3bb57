/*
 * Covers the way from benchmark JSON to a verdict on slowdowns: text is parsed into a Baseline,
 * two Baselines are compared test by test, and the comparison is then filtered by a percentage
 * limit or written as a table. A Baseline lists test names with their run times in microseconds,
 * so the comparison tests build theirs by hand through Times and need no JSON. Only the test of
 * ReadBaseline touches the disk.
 */
#include "report/compare.h"
#include "report/export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using report::Baseline;
using report::BaselineError;
using testing::ElementsAre;
using testing::HasSubstr;

// Times are in microseconds and go in as given, neither sorted nor merged by name, so each case
// decides the order of the tests and the number of runs.
Baseline Times(const std::vector<std::pair<std::string, std::vector<double>>> &tests) {
    Baseline baseline;
    for (const auto &[name, times] : tests) {
        baseline.push_back({name, times});
    }
    return baseline;
}

TEST(BaselineTest, ReadsBackWhatTheExportWrote) {
    using speedtest::TSpeedTestId;
    const std::vector<speedtest::RunResult> runs = {
        {speedtest::RunEnd::completed,
         {{TSpeedTestId::cbDACDirect1, 10, 0.125L, 0, {}, {}, 0.1},
          {TSpeedTestId::cbFWScan, 10, 1.5L, 0, {}, {}, 0.1}}},
        {speedtest::RunEnd::completed, {{TSpeedTestId::cbDACDirect1, 10, 0.25L, 0, {}, {}, 0.1}}},
    };
    report::RunContext context;
    // Agrees with the two entries in runs.
    context.repeat = 2;
    const Baseline baseline = report::ParseBaseline(report::JsonExport(context, runs), "b.json");
    ASSERT_EQ(baseline.size(), 2u);
    EXPECT_EQ(baseline[0].name, "cbDACDirect1");
    // 0.125 ms and 0.25 ms become 125 and 250 us, one value per run in run order. An aggregate
    // entry mistaken for a run would add further values here.
    EXPECT_THAT(baseline[0].realTimesUs, ElementsAre(125.0, 250.0)) << "aggregates are skipped";
    EXPECT_EQ(baseline[1].name, "cbFWScan");
    EXPECT_THAT(baseline[1].realTimesUs, ElementsAre(1500.0));
    // TimesOf must group and convert just as the trip through JSON does, or a fresh run would not
    // be comparable with a saved one.
    EXPECT_THAT(report::TimesOf(runs)[0].realTimesUs, ElementsAre(125.0, 250.0));
}

TEST(BaselineTest, TakesGoogleBenchmarksOtherTimeUnitsAndEntriesWithoutARunType) {
    const Baseline baseline = report::ParseBaseline(
        R"({"context": {}, "benchmarks": [
              {"name": "a", "real_time": 2, "cpu_time": 1, "time_unit": "ms"},
              {"name": "b", "real_time": 3000, "cpu_time": 1, "time_unit": "ns"},
              {"name": "c", "run_type": "iteration", "real_time": 1.5, "time_unit": "s"}]})",
        "gb.json");
    ASSERT_EQ(baseline.size(), 3u);
    // Each unit is scaled to microseconds: 2 ms is 2000, 3000 ns is 3 and 1.5 s is 1.5e6. The
    // first two entries have no run_type and still count as runs; the third has no cpu_time, which
    // is not needed.
    EXPECT_THAT(baseline[0].realTimesUs, ElementsAre(2000.0));
    EXPECT_THAT(baseline[1].realTimesUs, ElementsAre(3.0));
    EXPECT_THAT(baseline[2].realTimesUs, ElementsAre(1.5e6));
}

struct BadBaselineCase {
    const char *text;
    // Matched as a part of the error text, so a case may give only the piece that matters to it.
    const char *message;
};

class BadBaselineTest : public testing::TestWithParam<BadBaselineCase> {};

TEST_P(BadBaselineTest, SaysWhatIsWrong) {
    try {
        report::ParseBaseline(GetParam().text, "old.json");
        FAIL() << "accepted " << GetParam().text;
    } catch (const BaselineError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// The cases go from broken syntax, through a wrong outer layout, to faults in single entries,
// whose zero-based index is part of the message. A number in quotes is refused, and so is a
// well-formed file with an empty benchmarks array.
INSTANTIATE_TEST_SUITE_P(
    Files, BadBaselineTest,
    testing::Values(
        BadBaselineCase{"", "baseline 'old.json' is not JSON: parse error at line 1, column 1"},
        BadBaselineCase{"{\"benchmarks\": [", "baseline 'old.json' is not JSON: parse error"},
        BadBaselineCase{"name,real_time\n", "is not JSON"},
        BadBaselineCase{"[1, 2]", "is not laid out as an export of --export-json: no benchmarks"},
        BadBaselineCase{"{\"benchmarks\": {}}", "no benchmarks array"},
        BadBaselineCase{"{\"benchmarks\": [3]}", "benchmarks[0] is not an object"},
        BadBaselineCase{R"({"benchmarks": [{"real_time": 1, "time_unit": "us"}]})",
                        "benchmarks[0] has no name"},
        BadBaselineCase{
            R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "us"}, {"name": "a", "real_time": "1", "time_unit": "us"}]})",
            "benchmarks[1] has no number real_time"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1}]})", "has no time_unit"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "min"}]})",
                        "has an unknown time_unit"},
        BadBaselineCase{R"({"benchmarks": []})", "baseline 'old.json' has no results"}));

TEST(BaselineTest, NamesAFileThatCannotBeRead) {
    const auto folder = std::filesystem::temp_directory_path() / "report-baseline-test";
    std::filesystem::create_directories(folder);
    // The inner catch checks the text and rethrows so that EXPECT_THROW can check the type.
    // Without the rethrow the outer check would see no exception and fail.
    EXPECT_THROW(
        {
            try {
                report::ReadBaseline(folder / "missing.json");
            } catch (const BaselineError &error) {
                EXPECT_THAT(error.what(), HasSubstr("cannot read baseline '"));
                EXPECT_THAT(error.what(), HasSubstr("missing.json': No such file or directory"));
                throw;
            }
        },
        BaselineError);
    EXPECT_THROW(
        {
            try {
                report::ReadBaseline(folder);
            } catch (const BaselineError &error) {
                EXPECT_THAT(error.what(), HasSubstr("is a folder"));
                throw;
            }
        },
        BaselineError);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadBaseline opens it.
    std::ofstream(folder / "good.json") << R"({"benchmarks": [{"name": "a", "real_time": 1,
                                                "time_unit": "us"}]})";
    EXPECT_EQ(report::ReadBaseline(folder / "good.json").at(0).name, "a");
    std::filesystem::remove_all(folder);
}

TEST(CompareTest, TakesTheMedianOfEachSideAndNamesWhatOnlyOneSideHas) {
    // "a" stands at different positions on the two sides, so it has to be matched by name. Its
    // baseline median is 120 where the mean would be 140, and the change is (110 - 120) / 120,
    // about -8.33%.
    const auto comparison = report::Compare(Times({{"a", {100, 200, 120}}, {"gone", {1}}}),
                                            Times({{"new", {5}}, {"a", {110}}}));
    ASSERT_EQ(comparison.tests.size(), 1u);
    const auto &a = comparison.tests[0];
    EXPECT_EQ(a.baselineUs, 120);
    EXPECT_EQ(a.nowUs, 110);
    EXPECT_NEAR(a.changePercent, -100.0 / 12, 1e-12);
    EXPECT_EQ(a.baselineRuns, 3u);
    EXPECT_EQ(a.nowRuns, 1u);
    EXPECT_FALSE(a.pValue.has_value()) << "one run now";
    EXPECT_THAT(comparison.onlyInBaseline, ElementsAre("gone"));
    EXPECT_THAT(comparison.onlyNow, ElementsAre("new"));
}

TEST(CompareTest, MeasuresAChangeFromZeroAgainstTheMeanAsTheCompareToolDoes) {
    // Dividing by a baseline of zero is avoided: from 0 to 4 the mean is 2, and 4 / 2 gives 200%.
    // Two zeros count as no change.
    EXPECT_EQ(report::Compare(Times({{"a", {0}}}), Times({{"a", {0}}})).tests[0].changePercent, 0);
    EXPECT_EQ(report::Compare(Times({{"a", {0}}}), Times({{"a", {4}}})).tests[0].changePercent,
              200);
}

struct SlowerCase {
    const char *what;
    std::vector<double> before;
    std::vector<double> now;
    double percent;
    bool slower;
};

class SlowerThanTest : public testing::TestWithParam<SlowerCase> {};

TEST_P(SlowerThanTest, CountsOnlyASignificantSlowdownPastTheLimit) {
    const SlowerCase &test = GetParam();
    const auto comparison = report::Compare(Times({{"a", test.before}}), Times({{"a", test.now}}));
    // Each comparison holds the single test "a", so the result has one entry or none.
    EXPECT_EQ(report::SlowerThan(comparison, test.percent).size(), test.slower ? 1u : 0u)
        << test.what;
}

// The change must be above the limit, not equal to it: 100 to 105 is exactly 5% and does not
// count. With a single run on either side there is no p-value and the percentage decides alone.
// Otherwise both must hold: three runs each go from a median of 101 to 121, almost 20%, but p =
// 0.1 is too high. In the mixed case the medians are 104 and 120, past the limit, yet the runs
// overlap too much.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlowerThanTest,
    testing::Values(
        SlowerCase{"one run each, past the limit", {100}, {106}, 5, true},
        SlowerCase{"one run each, at the limit", {100}, {105}, 5, false},
        SlowerCase{"one run each, faster", {100}, {50}, 5, false},
        SlowerCase{"one run now: no test", {100, 101, 99}, {120}, 5, true},
        SlowerCase{"three runs each, apart: p = 0.1", {100, 101, 102}, {120, 121, 122}, 5, false},
        SlowerCase{"five runs each, apart: p = 0.0079",
                   {100, 101, 102, 103, 104},
                   {120, 121, 122, 123, 124},
                   5,
                   true},
        SlowerCase{"five runs each, apart, under the limit",
                   {100, 101, 102, 103, 104},
                   {120, 121, 122, 123, 124},
                   25,
                   false},
        SlowerCase{"five runs each, mixed: not significant",
                   {100, 130, 102, 131, 104},
                   {120, 101, 122, 103, 140},
                   5,
                   false}));

TEST(CompareTest, WritesATableInTheRunsNumberFormat) {
    const auto comparison =
        report::Compare(Times({{"cbDACDirect1", {125, 126, 124}}, {"cbGone", {1}}}),
                        Times({{"cbDACDirect1", {130, 131, 129}}, {"cbNew", {2}}}));
    // Microseconds are shown as milliseconds with the given decimal mark and without trailing
    // zeros, so 130 becomes 0,13. The medians 125 and 130 give 5 / 125 = +4,00%.
    EXPECT_EQ(report::ComparisonText(comparison, "base.json", ","),
              "\nCompared with base.json (median of each test's runs)\n"
              "Test          Baseline ms       Now ms    Change   p-value\n"
              "cbDACDirect1        0,125         0,13    +4,00%    0,1000\n"
              "Not in this run: cbGone\n"
              "Not in the baseline: cbNew\n");
    // A small negative change keeps its sign even when it rounds to zero.
    EXPECT_EQ(report::ChangeText(-0.004, "."), "-0.00%");
}

} // namespace
