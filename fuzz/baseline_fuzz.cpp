// The baseline reader (--compare). What it refuses, it refuses with a
// BaselineError; what it accepts holds a time in range for every run, and
// compares as the same times do when the runner itself exports them and
// they are read back.
#include "comparison/compare.h"
#include "exports/export.h"
#include "fuzz/fuzz_input.h"
#include "results/results.h"
#include "speedtest/catalogue.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Compares the bits, not the values: a NaN equals a NaN of the same bits, which == would deny, and
// 0.0 differs from -0.0.
bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The has_value check comes before the p-values are read, so b's is dereferenced only when both
// are present.
bool Same(const comparison::TestComparison &a, const comparison::TestComparison &b) {
    return a.name == b.name && Same(a.baselineUs, b.baselineUs) && Same(a.nowUs, b.nowUs) &&
           Same(a.changePercent, b.changePercent) && a.baselineRuns == b.baselineRuns &&
           a.nowRuns == b.nowRuns && a.pValue.has_value() == b.pValue.has_value() &&
           (!a.pValue || Same(*a.pValue, *b.pValue)) &&
           a.decidedOnChangeAlone == b.decidedOnChangeAlone;
}

// The order of the tests counts, and giving both end iterators makes lists of different lengths
// unequal instead of reading past the shorter one.
bool Same(const comparison::Comparison &a, const comparison::Comparison &b) {
    return std::equal(a.tests.begin(), a.tests.end(), b.tests.begin(), b.tests.end(),
                      [](const auto &x, const auto &y) { return Same(x, y); }) &&
           a.onlyInBaseline == b.onlyInBaseline && a.onlyNow == b.onlyNow;
}

std::string TimesText(const comparison::Baseline &baseline) {
    std::string text;
    for (const comparison::TestTimes &test : baseline) {
        text += fuzz::Shown(test.name) + ":";
        for (const double time : test.realTimesUs) {
            char number[32];
            // Seventeen significant digits identify a double exactly, so a time can be recovered
            // from the message. The longest such text fits the 32 bytes.
            std::snprintf(number, sizeof number, " %.17g", time);
            text += number;
        }
        text += "\n";
    }
    return text;
}

// The results whose export holds these tests' times: run r has the r-th
// time of each test that has one.
results::Results ResultsOf(const comparison::Baseline &tests) {
    std::vector<speedtest::RunResult> runs;
    for (std::size_t test = 0; test < tests.size(); ++test) {
        const std::vector<double> &times = tests[test].realTimesUs;
        // Grows only. Tests with 3 times and 1 time give 3 runs: the first holds both tests, the
        // other two only the first test. Without the max, the shorter test would drop two runs.
        runs.resize(std::max(runs.size(), times.size()));
        for (std::size_t run = 0; run < times.size(); ++run) {
            speedtest::TestResult result{};
            // The position in the list becomes the catalogue id, so the caller must pass no more
            // tests than the catalogue has.
            result.id = static_cast<speedtest::TSpeedTestId>(test);
            result.loopCount = 1;
            // Microseconds to milliseconds, in long double so that the division loses as little as
            // possible: the caller compares the times read back bit for bit.
            result.averageMs = static_cast<long double>(times[run]) / 1000.0L;
            runs[run].tests.push_back(result);
        }
    }
    results::Results results;
    for (speedtest::RunResult &run : runs) {
        results.Add(std::move(run));
    }
    return results;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    comparison::Baseline baseline;
    try {
        baseline = comparison::ParseBaseline(text, "fuzz.json");
    } catch (const comparison::BaselineError &) {
        return 0;
    }
    const std::string detail = "times read:\n" + TimesText(baseline);
    fuzz::Require(!baseline.empty(), "an accepted baseline has results", detail);
    // The views point into the names held by baseline, which must stay unchanged while the set is
    // in use.
    std::set<std::string_view> names;
    for (const comparison::TestTimes &test : baseline) {
        fuzz::Require(names.insert(test.name).second, "each test once, its runs together", detail);
        fuzz::Require(!test.realTimesUs.empty(), "each test has a run", detail);
        for (const double time : test.realTimesUs) {
            // A NaN fails both comparisons, so it is caught here too.
            fuzz::Require(time >= comparison::kShortestBaselineTimeUs &&
                              time <= comparison::kLongestBaselineTimeUs,
                          "every time is in range", detail);
        }
    }

    // As many of its tests as the catalogue has, under the catalogue's
    // names, since the runner names its results so.
    comparison::Baseline named;
    for (std::size_t test = 0; test < std::min(baseline.size(), speedtest::kSpeedTestCount);
         ++test) {
        // The input's own name is dropped: its first test gets the name of id 0, whatever it was
        // called, and keeps its times.
        named.push_back(
            {std::string(speedtest::SpeedTestName(static_cast<speedtest::TSpeedTestId>(test))),
             baseline[test].realTimesUs});
    }
    const results::Results runs = ResultsOf(named);
    exports::RunContext context;
    context.repeat = static_cast<unsigned>(runs.Runs().size());
    comparison::Baseline exported;
    const std::string json = exports::JsonExport(context, runs);
    // Unlike the first parse, a refusal here is a failure. Fail does not return, so exported is
    // filled from here on.
    try {
        exported = comparison::ParseBaseline(json, "export.json");
    } catch (const comparison::BaselineError &error) {
        fuzz::Fail("the runner's own export of accepted times is accepted", detail + error.what());
    }
    // Both comparisons have the same current side, so a difference between them can come only from
    // the baseline that went through the export.
    const comparison::Comparison fromInput = comparison::Compare(named, named);
    const comparison::Comparison fromExport = comparison::Compare(exported, named);
    fuzz::Require(Same(fromInput, fromExport),
                  "the times compare as the runner's own export of them does",
                  [&] { return detail + "read back from the export:\n" + TimesText(exported); });
    fuzz::Require(comparison::ComparisonText(fromInput, "b", ".") ==
                      comparison::ComparisonText(fromExport, "b", "."),
                  "the comparison's text is the same", detail);
    return 0;
}
