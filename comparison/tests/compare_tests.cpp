/*
 * Checks the way from a saved export to a verdict: ParseBaseline and ReadBaseline turn JSON text
 * or a file into times in microseconds, TimesOf does the same for results in memory, Compare pairs
 * the two sides by name, and SlowerThan and ComparisonText judge and print the outcome. The
 * parsing tests feed JSON literals and look for fragments of the error text, while the comparing
 * tests build both sides with Times and so skip the parser and its range checks. Tests that touch
 * the disk work in fixed folders under the system's temporary directory and remove them at the
 * end.
 */
#include "comparison/compare.h"
#include "exports/export.h"
#include "exports/run_context.h"
#include "test_support/results_of.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using comparison::Baseline;
using comparison::BaselineError;
using testing::ElementsAre;
using testing::HasSubstr;

// Builds one side of a comparison straight from literals, in the order given and in microseconds.
// It neither merges equal names nor checks values, so a test can pass a time of 0, which
// ParseBaseline would refuse.
Baseline Times(const std::vector<std::pair<std::string, std::vector<double>>> &tests) {
    Baseline baseline;
    for (const auto &[name, times] : tests) {
        baseline.push_back({name, times});
    }
    return baseline;
}

// A round trip: the export is written from results in milliseconds and read back in microseconds,
// so 0.125 becomes 125 and 1.5 becomes 1500. If the export's layout or its units change without
// the reader following, this test fails.
TEST(BaselineTest, ReadsBackWhatTheExportWrote) {
    using speedtest::TSpeedTestId;
    const std::vector<speedtest::RunResult> runs = {
        {speedtest::RunEnd::completed,
         {{TSpeedTestId::cbDACDirect1, 10, 0.125L, 0, {}, {}, 0.1},
          {TSpeedTestId::cbFWScan, 10, 1.5L, 0, {}, {}, 0.1}}},
        {speedtest::RunEnd::completed, {{TSpeedTestId::cbDACDirect1, 10, 0.25L, 0, {}, {}, 0.1}}},
    };
    exports::RunContext context;
    // Says the same as the list above, which holds two completed runs.
    context.repeat = 2;
    const Baseline baseline = comparison::ParseBaseline(
        exports::JsonExport(context, test_support::ResultsOf(runs)), "b.json");
    ASSERT_EQ(baseline.size(), 2u);
    EXPECT_EQ(baseline[0].name, "cbDACDirect1");
    // ElementsAre fixes the length as well as the values, so an aggregate entry taken for a run
    // would show up here as an extra time.
    EXPECT_THAT(baseline[0].realTimesUs, ElementsAre(125.0, 250.0)) << "aggregates are skipped";
    EXPECT_EQ(baseline[1].name, "cbFWScan");
    EXPECT_THAT(baseline[1].realTimesUs, ElementsAre(1500.0));
    // The times taken from memory must equal those that went through JSON, as Compare sets the two
    // beside each other without converting anything.
    EXPECT_THAT(comparison::TimesOf(test_support::ResultsOf(runs))[0].realTimesUs,
                ElementsAre(125.0, 250.0));
}

// Interleaved runs take their tests in shuffled orders; the comparison's
// rows keep catalogue order, as the summary does.
TEST(BaselineTest, ThisRunsTimesAreInCatalogueOrder) {
    using speedtest::TSpeedTestId;
    // The first run starts with cbC3Scan and the second with cbDACDirect1. Rows in order of first
    // appearance would therefore put cbC3Scan on top, which is what the checks below rule out.
    const std::vector<speedtest::RunResult> runs = {
        {speedtest::RunEnd::completed,
         {{TSpeedTestId::cbC3Scan, 10, 2.0L, 0, {}, {}, 0.1},
          {TSpeedTestId::cbDACDirect1, 10, 0.125L, 0, {}, {}, 0.1}}},
        {speedtest::RunEnd::completed,
         {{TSpeedTestId::cbDACDirect1, 10, 0.25L, 0, {}, {}, 0.1},
          {TSpeedTestId::cbC3Scan, 10, 3.0L, 0, {}, {}, 0.1}}},
    };
    const Baseline times = comparison::TimesOf(test_support::ResultsOf(runs));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].name, "cbDACDirect1");
    // Only the tests are put in order; a test's times stay in the order of the runs, 125 from the
    // first and 250 from the second.
    EXPECT_THAT(times[0].realTimesUs, ElementsAre(125.0, 250.0));
    EXPECT_EQ(times[1].name, "cbC3Scan");
    EXPECT_THAT(times[1].realTimesUs, ElementsAre(2000.0, 3000.0));
}

TEST(BaselineTest, TakesGoogleBenchmarksOtherTimeUnitsAndEntriesWithoutARunType) {
    // Entries a and b have no run_type and still count as runs, and c shows that cpu_time is not
    // needed. The conversions to microseconds are 2 ms to 2000, 3000 ns to 3 and 1.5 s to 1500000.
    const Baseline baseline = comparison::ParseBaseline(
        R"({"context": {}, "benchmarks": [
              {"name": "a", "real_time": 2, "cpu_time": 1, "time_unit": "ms"},
              {"name": "b", "real_time": 3000, "cpu_time": 1, "time_unit": "ns"},
              {"name": "c", "run_type": "iteration", "real_time": 1.5, "time_unit": "s"}]})",
        "gb.json");
    ASSERT_EQ(baseline.size(), 3u);
    EXPECT_THAT(baseline[0].realTimesUs, ElementsAre(2000.0));
    EXPECT_THAT(baseline[1].realTimesUs, ElementsAre(3.0));
    EXPECT_THAT(baseline[2].realTimesUs, ElementsAre(1.5e6));
}

// A text that must be refused, and a fragment that the error must contain. A fragment suffices, so
// a case can leave out the part of a message that it is not about.
struct BadBaselineCase {
    const char *text;
    const char *message;
};

class BadBaselineTest : public testing::TestWithParam<BadBaselineCase> {};

// FAIL ends the test when the text is accepted. An exception other than BaselineError is not
// caught here, so GoogleTest reports it as a failure too. The name passed in, old.json, is the one
// the expected messages quote.
TEST_P(BadBaselineTest, SaysWhatIsWrong) {
    try {
        comparison::ParseBaseline(GetParam().text, "old.json");
        FAIL() << "accepted " << GetParam().text;
    } catch (const BaselineError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// Positions count from 1: byte 48 is the last character of 1e999, and column 65 is one past the 64
// characters of the cut-off text. The range is checked in microseconds but reported in the entry's
// own unit: 1e305 s would overflow a double once multiplied by a million, and 1e-13 ms is 1e-10
// us, below the shortest time. 1e-320 is quoted as 9.99989e-321 because so small a double has few
// digits left. A repeated key is judged by its last value, and a benchmarks array inside context
// does not count.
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
        BadBaselineCase{R"({"benchmarks": []})", "baseline 'old.json' has no results"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "us"})",
                        "is not JSON: parse error at line 1, column 65: syntax error while "
                        "parsing array - unexpected end of input"},
        BadBaselineCase{R"({"benchmarks": [[{"name": "a", "real_time": 1, "time_unit": "us"}]]})",
                        "benchmarks[0] is not an object"},
        BadBaselineCase{R"({"benchmarks": [{"name": ["a"], "real_time": 1, "time_unit": "us"}]})",
                        "benchmarks[0] has no name"},
        BadBaselineCase{R"({"benchmarks": [{"name": 7, "real_time": 1, "time_unit": "us"}]})",
                        "benchmarks[0] has no name"},
        BadBaselineCase{
            R"({"benchmarks": [{"name": "a", "real_time": {"v": 1}, "time_unit": "us"}]})",
            "benchmarks[0] has no number real_time"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "us",
                                            "real_time": null}]})",
                        "benchmarks[0] has no number real_time"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "us"}],
                            "benchmarks": 3})",
                        "no benchmarks array"},
        BadBaselineCase{R"({"context": {"benchmarks": [{"name": "a", "real_time": 1,
                                                         "time_unit": "us"}]}})",
                        "no benchmarks array"},
        // Numbers beyond a double, and times that are none.
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1e999, "time_unit": "us"}]})",
                        "baseline 'old.json' holds a number too large to be read, 1e999 (ending at "
                        "byte 48): times must be finite numbers"},
        BadBaselineCase{R"({"context": {"x": -1e999}, "benchmarks": []})",
                        "holds a number too large to be read, -1e999 (ending at byte 24)"},
        BadBaselineCase{
            R"({"benchmarks": [{"name": "a", "real_time": 1, "time_unit": "us"}, {"name": "cbX", "real_time": 0, "time_unit": "us"}]})",
            "baseline 'old.json': benchmarks[1] (cbX) has a real_time of 0 us; a time must be "
            "above 0"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": -2.5, "time_unit": "ms"}]})",
                        "benchmarks[0] (a) has a real_time of -2.5 ms; a time must be above 0"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1e305, "time_unit": "s"}]})",
                        "benchmarks[0] (a) has a real_time of 1e+305 s, too large to be a time"},
        BadBaselineCase{
            R"({"benchmarks": [{"name": "a", "real_time": 1.7e308, "time_unit": "us"}]})",
            "benchmarks[0] (a) has a real_time of 1.7e+308 us, too large to be a time"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1e13, "time_unit": "us"}]})",
                        "benchmarks[0] (a) has a real_time of 1e+13 us, too large to be a time"},
        BadBaselineCase{
            R"({"benchmarks": [{"name": "a", "real_time": 1e-320, "time_unit": "us"}]})",
            "benchmarks[0] (a) has a real_time of 9.99989e-321 us, too small to be a "
            "time"},
        BadBaselineCase{R"({"benchmarks": [{"name": "a", "real_time": 1e-13, "time_unit": "ms"}]})",
                        "benchmarks[0] (a) has a real_time of 1e-13 ms, too small to be a time"},
        BadBaselineCase{"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                        "baseline 'old.json' is nested more than 64 levels deep, which no export "
                        "is"}));

// What is kept of a baseline is what a comparison needs; the rest of an
// entry, whatever its shape, is passed over.
TEST(BaselineTest, KeepsOnlyRunsTimesByNameWhateverElseTheEntriesHold) {
    // The a_stddev entry has a real_time of 0, which a run may not have, so aggregates must be
    // passed over before times are checked. The last entry's run_type is a number, not the word
    // aggregate, so it counts as a run.
    const Baseline baseline = comparison::ParseBaseline(
        R"({"context": {"caches": [{"size": 1, "x": [[], {}]}], "benchmarks": 1},
            "benchmarks": [
              {"name": "a", "real_time": 2, "time_unit": "us", "extra": {"name": "b"}},
              {"name": "a_stddev", "run_type": "aggregate", "real_time": 0, "time_unit": "us"},
              {"name": "a\u001b[2J", "real_time": 3, "time_unit": "us"},
              {"name": "a", "real_time": 4, "time_unit": "us", "name": "z"},
              {"name": "a", "real_time": 5, "time_unit": "us", "run_type": 1}],
            "trailer": [1, 2]})",
        "b.json");
    ASSERT_EQ(baseline.size(), 3u);
    EXPECT_EQ(baseline[0].name, "a");
    // Times with one name are gathered even when other entries stand between them: 2 comes from
    // the first entry and 5 from the last. The 4 went to z.
    EXPECT_THAT(baseline[0].realTimesUs, ElementsAre(2.0, 5.0));
    EXPECT_EQ(baseline[1].name, "a\x1b[2J") << "kept as it is; escaped where it is shown";
    EXPECT_EQ(baseline[2].name, "z") << "of a key given twice, the last counts";
}

// Text the parser quotes can be a whole token: a message keeps its start.
TEST(BaselineTest, KeepsAMessageShortWhateverTheTokenIsLong) {
    try {
        // The string has no closing quote, so it is one token up to the end of the text. At 100000
        // characters it stays below the 1024 KiB limit on a single stretch, and so the error is
        // the parser's own and not the refusal that the next test looks for.
        comparison::ParseBaseline("{\"benchmarks\": \"" + std::string(100000, 'x'), "long.json");
        FAIL() << "accepted an unterminated string";
    } catch (const BaselineError &error) {
        EXPECT_THAT(error.what(), HasSubstr("is not JSON: parse error"));
        EXPECT_LT(std::string_view(error.what()).size(), 300u);
    }
}

// The parser holds a token and the blank space before it whole: a stretch
// with no structure in it is refused before it takes memory.
TEST(BaselineTest, RefusesAStretchLongerThanAnyExportHas) {
    // One byte more than 1024 KiB. It serves as a long number itself, and its size gives the
    // length of the other stretches.
    const std::string longest(1024 * 1024 + 1, '1');
    // The stretches are blank space, a string, a string with an escaped quote, and a number. In
    // the third the quote after the backslash does not end the string, so the commas that follow
    // are still part of the value and must not be counted as structure.
    for (const std::string &text :
         {"{\"benchmarks\": [" + std::string(longest.size(), ' ') + "]}",
          "{\"benchmarks\": [{\"name\": \"" + std::string(longest.size(), 'x') + "\"}]}",
          "{\"benchmarks\": [{\"name\": \"a\\\"" + std::string(longest.size(), ',') + "\"}]}",
          "{\"benchmarks\": [" + longest + "]}"}) {
        // The inner handler checks the wording and the outer macro checks the type. Without the
        // rethrow, EXPECT_THROW would see no exception and fail.
        EXPECT_THROW(
            {
                try {
                    comparison::ParseBaseline(text, "s.json");
                } catch (const BaselineError &error) {
                    EXPECT_THAT(error.what(), HasSubstr("baseline 's.json' holds a value or blank "
                                                        "space longer than 1024 KiB"));
                    throw;
                }
            },
            BaselineError)
            << text.substr(0, 40);
    }
    // The name, its two quotes and the space before them add up to 1048576 bytes, exactly 1024
    // KiB, which is still accepted. Together with the texts above, one byte longer, this pins the
    // limit from both sides.
    const std::string justUnder(1024 * 1024 - 3, 'x'); // with its quotes and a space
    EXPECT_EQ(comparison::ParseBaseline(R"({"benchmarks": [{"name": ")" + justUnder +
                                            R"(", "real_time": 1, "time_unit": "us"}]})",
                                        "s.json")
                  .at(0)
                  .name.size(),
              justUnder.size());
}

// What is wrong with a baseline's file, or nothing when it was read.
std::string ProblemReading(const std::filesystem::path &path,
                           std::uintmax_t maxBytes = comparison::kMaxBaselineBytes) {
    // The result tests true when it holds a baseline, and Error is asked for only when it does
    // not. An empty string therefore means the file was read. Tests pass a smaller maxBytes to
    // reach the cap quickly.
    const auto baseline = comparison::ReadBaseline(path, maxBytes);
    return baseline ? "" : baseline.Error().text;
}

TEST(BaselineTest, NamesAFileThatCannotBeRead) {
    const auto folder = std::filesystem::temp_directory_path() / "report-baseline-test";
    std::filesystem::create_directories(folder);
    const std::string missing = ProblemReading(folder / "missing.json");
    EXPECT_THAT(missing, HasSubstr("cannot read baseline '"));
    EXPECT_THAT(missing, HasSubstr("missing.json': No such file or directory"));
    EXPECT_THAT(ProblemReading(folder), HasSubstr("is a folder"));
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before ReadBaseline opens it.
    std::ofstream(folder / "good.json") << R"({"benchmarks": [{"name": "a", "real_time": 1,
                                                "time_unit": "us"}]})";
    const auto good = comparison::ReadBaseline(folder / "good.json");
    // The assertion has to come before the dereference below, since a failed read holds no
    // baseline.
    ASSERT_TRUE(good) << good.Error().text;
    EXPECT_EQ(good->at(0).name, "a");
    std::filesystem::remove_all(folder);
}

// A file's size is read before it is; anything that has no size is
// counted as it is read, and either way the cap is a sentence.
TEST(BaselineTest, RefusesAFileLargerThanTheCap) {
    const auto folder = std::filesystem::temp_directory_path() / "report-baseline-cap-test";
    std::filesystem::create_directories(folder);
    const auto large = folder / "large.json";
    // resize_file needs a file that exists, so a small one is written first and then grown to one
    // byte over the cap. The added bytes are zeros and no JSON, so the expected message also shows
    // that the size is judged before the content.
    std::ofstream(large) << "{}";
    std::filesystem::resize_file(large, comparison::kMaxBaselineBytes + 1); // sparse
    EXPECT_THAT(ProblemReading(large),
                HasSubstr("large.json' is larger than 256 MiB, the most a baseline may be"));
#ifndef _WIN32
    // A FIFO that never ends, of an array that never closes (with a cap
    // of 1 MiB, to be quick).
    const auto fifo = folder / "endless";
    // mkfifo fails when the path exists, so one left behind by an interrupted run is removed
    // first.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Once the reader has given up and closed its end, the next write raises SIGPIPE, which by
    // default ends the whole process. Ignored, it makes write return -1 instead, and that is what
    // stops the writer's loop.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Opening a FIFO for writing blocks until a reader opens it, and the reader blocks likewise,
    // so the two ends need separate threads.
    std::thread writer([&] {
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        std::string numbers = "[";
        // The text comes to 49153 bytes: one bracket and 16384 times three characters. As it is
        // sent over and over, its bracket opens one more level each time. The 1 MiB cap is passed
        // during the 22nd copy, well before the limit of 64 levels, so the size is what gets
        // reported. A much larger cap would meet the nesting limit first.
        for (int i = 0; i < 1 << 14; ++i) {
            numbers += "1, ";
        }
        while (write(descriptor, numbers.data(), numbers.size()) > 0) {
        }
        close(descriptor);
    });
    EXPECT_THAT(ProblemReading(fifo, std::uintmax_t{1024} * 1024),
                HasSubstr("endless' is larger than 1 MiB"));
    // The writer ends only after ProblemReading has closed the FIFO. It must be joined before the
    // old SIGPIPE handling returns, or its last write could still end the process.
    writer.join();
    std::signal(SIGPIPE, previous);
    // Bytes that are no JSON are found at once.
    EXPECT_NE(ProblemReading("/dev/urandom"), "");
#endif
    std::filesystem::remove_all(folder);
}

TEST(CompareTest, TakesTheMedianOfEachSideAndNamesWhatOnlyOneSideHas) {
    // The first side's median is 120 while its mean is 140, so the two cannot be confused. The
    // tests both sides have are matched by name, not by position: a comes first in one list and
    // second in the other.
    const auto comparison = comparison::Compare(Times({{"a", {100, 200, 120}}, {"gone", {1}}}),
                                                Times({{"new", {5}}, {"a", {110}}}));
    ASSERT_EQ(comparison.tests.size(), 1u);
    const auto &a = comparison.tests[0];
    EXPECT_EQ(a.baselineUs, 120);
    EXPECT_EQ(a.nowUs, 110);
    // From 120 to 110 is -10 / 120, about -8.33%. The quotient has no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(a.changePercent, -100.0 / 12, 1e-12);
    EXPECT_EQ(a.baselineRuns, 3u);
    EXPECT_EQ(a.nowRuns, 1u);
    EXPECT_FALSE(a.pValue.has_value()) << "one run now";
    EXPECT_THAT(comparison.onlyInBaseline, ElementsAre("gone"));
    EXPECT_THAT(comparison.onlyNow, ElementsAre("new"));
}

// A baseline at the ends of what may be read compares in finite figures,
// so the table shows numbers and --fail-if-slower can fire.
TEST(CompareTest, BaselinesAtTheEndsOfTheRangeGiveFiniteFigures) {
    const double longest = comparison::kLongestBaselineTimeUs;
    const double shortest = comparison::kShortestBaselineTimeUs;
    // The pairs are the largest fall, the largest rise and no change at all. The rise divides the
    // longest time by the shortest and so gives the largest percentage a baseline in range can
    // lead to.
    const std::pair<std::vector<double>, std::vector<double>> cases[] = {
        {{longest, longest}, {1, 2}},
        {{shortest, shortest}, {longest, longest}},
        {{shortest}, {shortest}},
    };
    for (const auto &[before, now] : cases) {
        const auto comparison = comparison::Compare(Times({{"a", before}}), Times({{"a", now}}));
        ASSERT_EQ(comparison.tests.size(), 1u);
        const comparison::TestComparison &a = comparison.tests[0];
        EXPECT_TRUE(std::isfinite(a.baselineUs) && std::isfinite(a.nowUs) &&
                    std::isfinite(a.changePercent))
            << a.baselineUs << " " << a.nowUs << " " << a.changePercent;
        const std::string text = comparison::ComparisonText(comparison, "b.json", ".");
        // The whole text is searched, names included, so a test or baseline name containing one of
        // these letter groups would make this fail.
        for (const char *notANumber : {"inf", "nan", "INF", "NAN"}) {
            EXPECT_THAT(text, testing::Not(HasSubstr(notANumber))) << text;
        }
    }
    // Two runs against two cannot reach significance, so the change alone decides. It has to be a
    // proper number for that, as NaN is not greater than any limit.
    const auto slower = comparison::Compare(Times({{"a", {shortest, shortest}}}),
                                            Times({{"a", {longest, longest}}}));
    EXPECT_EQ(comparison::SlowerThan(slower, 5).size(), 1u);
}

// With a baseline of 0 the usual division is impossible, so the mean of both sides takes its
// place: from 0 to 4 the mean is 2, and 4 / 2 gives 200%. When both are 0 the mean is 0 as well,
// and the change is set to 0.
TEST(CompareTest, MeasuresAChangeFromZeroAgainstTheMeanAsTheCompareToolDoes) {
    EXPECT_EQ(comparison::Compare(Times({{"a", {0}}}), Times({{"a", {0}}})).tests[0].changePercent,
              0);
    EXPECT_EQ(comparison::Compare(Times({{"a", {0}}}), Times({{"a", {4}}})).tests[0].changePercent,
              200);
}

// One test's times on both sides, the limit in percent and whether SlowerThan must name it. The
// text in what is printed when a case fails.
struct SlowerCase {
    const char *what;
    std::vector<double> before;
    std::vector<double> now;
    // The limit itself is still allowed: 100 to 105 at a limit of 5 is not slower, 100 to 106 is.
    double percent;
    bool slower;
};

class SlowerThanTest : public testing::TestWithParam<SlowerCase> {};

TEST_P(SlowerThanTest, CountsOnlyASignificantSlowdownPastTheLimit) {
    const SlowerCase &test = GetParam();
    const auto comparison =
        comparison::Compare(Times({{"a", test.before}}), Times({{"a", test.now}}));
    EXPECT_EQ(comparison::SlowerThan(comparison, test.percent).size(), test.slower ? 1u : 0u)
        << test.what;
}

// The p-values of samples that do not overlap are 2 / C(6, 3) = 2 / 20 = 0.1 for three runs each
// and 2 / C(10, 5) = 2 / 252 = 0.0079 for five. In the mixed case the medians are 104 and 120, a
// rise of about 15% and past the limit, but the samples interleave, so only the missing
// significance keeps it out.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlowerThanTest,
    testing::Values(SlowerCase{"one run each, past the limit", {100}, {106}, 5, true},
                    SlowerCase{"one run each, at the limit", {100}, {105}, 5, false},
                    SlowerCase{"one run each, faster", {100}, {50}, 5, false},
                    SlowerCase{"one run now: no test", {100, 101, 99}, {120}, 5, true},
                    SlowerCase{"three runs each, apart: p = 0.1 at best, so the change decides",
                               {100, 101, 102},
                               {120, 121, 122},
                               5,
                               true},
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

// The gate by the run counts on each side: where the U test cannot reach
// p < 0.05 whatever the times, the change alone decides, and the table says
// so; where it can, times that do not overlap reach it.
struct RunCountCase {
    std::size_t baselineRuns;
    std::size_t nowRuns;
    // Expected both of the flag decidedOnChangeAlone and of the sentence in the table, which must
    // agree.
    bool changeAlone;
};

class RunCountTest : public testing::TestWithParam<RunCountCase> {};

// Runs 0.001 us apart around `middle`, their median: no two alike.
std::vector<double> RunsAround(double middle, std::size_t count) {
    std::vector<double> runs;
    for (std::size_t i = 0; i < count; ++i) {
        // Centres the row on middle: three runs around 100 give 99.999, 100 and 100.001, and two
        // give 99.9995 and 100.0005. Even 10000 runs around 120 reach only about 5 to either side,
        // so they stay clear of those around 100.
        runs.push_back(middle +
                       0.001 * (static_cast<double>(i) - static_cast<double>(count - 1) / 2));
    }
    return runs;
}

TEST_P(RunCountTest, NeverLetsASlowdownPassUnseen) {
    const RunCountCase &counts = GetParam();
    const std::string what = std::to_string(counts.baselineRuns) + " against " +
                             std::to_string(counts.nowRuns) + " runs";
    const Baseline baseline = Times({{"a", RunsAround(100, counts.baselineRuns)}});
    const auto slower =
        comparison::Compare(baseline, Times({{"a", RunsAround(120, counts.nowRuns)}}));
    // The offset of 0.0001 is smaller than the half step of 0.0005, so no time here equals one in
    // the baseline, whatever the counts. The change of 0.0001% stays below the limit of 0.01% used
    // further down.
    const auto same =
        comparison::Compare(baseline, Times({{"a", RunsAround(100.0001, counts.nowRuns)}}));

    EXPECT_EQ(comparison::SlowerThan(slower, 5).size(), 1u) << what << ", 20% slower";
    // The same 20% rise must not be named at a limit of 25%, however significant it is.
    EXPECT_EQ(comparison::SlowerThan(slower, 25).size(), 0u) << what << ", 20% slower, limit 25%";
    EXPECT_EQ(comparison::SlowerThan(same, 0.01).size(), 0u) << what << ", no slower";
    EXPECT_EQ(slower.tests.at(0).decidedOnChangeAlone, counts.changeAlone) << what;
    EXPECT_EQ(
        comparison::ComparisonText(slower, "b.json", ".").find("judged on the change alone") !=
            std::string::npos,
        counts.changeAlone)
        << what;
    // A p-value exists only with two runs or more on both sides. The cases with changeAlone false
    // all have that, which is what allows the dereference.
    if (!counts.changeAlone) {
        EXPECT_LT(*slower.tests[0].pValue, comparison::kSignificanceLevel) << what;
    }
}

// The cases stand on both sides of the border. The smallest p-value is 2 / 36 = 0.056 for 2
// against 7 but 2 / 45 = 0.044 for 2 against 8, and 2 / 35 = 0.057 for 3 against 4 but 2 / 56 =
// 0.036 for 3 against 5. Pairs such as 1 and 10 appear in both orders, since the rule does not
// depend on which side has fewer runs.
INSTANTIATE_TEST_SUITE_P(Counts, RunCountTest,
                         testing::Values(RunCountCase{1, 1, true}, RunCountCase{1, 10, true},
                                         RunCountCase{10, 1, true}, RunCountCase{2, 2, true},
                                         RunCountCase{3, 3, true}, RunCountCase{2, 7, true},
                                         RunCountCase{7, 2, true}, RunCountCase{3, 4, true},
                                         RunCountCase{2, 8, false}, RunCountCase{3, 5, false},
                                         RunCountCase{2, 10, false}, RunCountCase{4, 4, false},
                                         RunCountCase{10, 10, false},
                                         RunCountCase{2, 10000, false}));

TEST(CompareTest, WritesATableInTheRunsNumberFormat) {
    const auto comparison =
        comparison::Compare(Times({{"cbDACDirect1", {125, 126, 124}}, {"cbGone", {1}}}),
                            Times({{"cbDACDirect1", {130, 131, 129}}, {"cbNew", {2}}}));
    // The times go in as microseconds and are printed as milliseconds, so the medians 125 and 130
    // become 0,125 and 0,13. The separator applies to the figures in the table; the 0.05 in the
    // sentence below it is fixed text.
    EXPECT_EQ(comparison::ComparisonText(comparison, "base.json", ","),
              "\nCompared with base.json (median of each test's runs)\n"
              "Test          Baseline ms       Now ms    Change   p-value\n"
              "cbDACDirect1        0,125         0,13    +4,00%    0,1000\n"
              "With 3 and 3 runs the U test cannot reach p < 0.05: a slowdown is judged on the "
              "change alone for cbDACDirect1\n"
              "Not in this run: cbGone\n"
              "Not in the baseline: cbNew\n");
    // The sign is that of the value before rounding, so a tiny fall still shows a minus before
    // 0.00.
    EXPECT_EQ(comparison::ChangeText(-0.004, "."), "-0.00%");
}

// Names come from a file: what a terminal would act on is escaped, and no
// figure, however wide, runs into the next.
TEST(CompareTest, KeepsTheTableOneLineATestAndItsColumnsApart) {
    // Printed as it is, this name would send a control sequence and split its row in two.
    const std::string forged = "cbDAC\x1b[2J\nok cbFake";
    // Both sides hold the raw name, so matching works on names as they are and escaping is left to
    // the printing.
    const auto comparison = comparison::Compare(
        Times({{forged, {124.9}}, {"cbSlow", {0.0001}}, {"gone\r", {1}}}),
        Times({{forged, {140912.4}}, {"cbSlow", {98765432.1}}, {"new\x07", {2}}}));
    // The name column is as wide as the longest escaped name, and the change column grows to fit
    // the longest figure with two spaces before it. With one run on each side no test has a
    // p-value, so that column is left out. The figures carry four significant digits and switch to
    // an exponent at the extremes: 0.0001 us is 1E-7 ms and 98765432.1 us is 9.877E4 ms.
    EXPECT_EQ(comparison::ComparisonText(comparison, "b\x1b.json", "."),
              "\nCompared with b\\x1b.json (median of each test's runs)\n"
              "Test                     Baseline ms       Now ms               Change\n"
              "cbDAC\\x1b[2J\\nok cbFake       0.1249        140.9          +112720.18%\n"
              "cbSlow                          1E-7      9.877E4  +98765432099899.98%\n"
              "With 1 and 1 runs there is no U test (it needs 2 runs on each side): a slowdown "
              "is judged on the change alone for cbDAC\\x1b[2J\\nok cbFake, cbSlow\n"
              "Not in this run: gone\\r\n"
              "Not in the baseline: new\\x07\n");
}

} // namespace
