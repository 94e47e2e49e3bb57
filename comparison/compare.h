#pragma once

#include "comparison/baseline.h"
#include "results/results.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A set of runs beside a baseline (or side A beside side B): the medians'
// change, the U test's p-value, the table for people and the verdict.
namespace comparison {

// The runs' tests on one side (none: one library) as a baseline would hold
// them, in catalogue order.
TimesPerTest TimesOf(const results::Results &results, std::string_view side = {});

// Significance level of the Mann-Whitney U test.
inline constexpr double kSignificanceLevel = 0.05;

struct TestComparison {
    std::string name;
    double baselineUs = 0; // the median of the test's runs
    double nowUs = 0;
    double changePercent = 0; // (now - baseline) / |baseline|, in percent
    std::size_t baselineRuns = 0;
    std::size_t nowRuns = 0;
    std::optional<double> pValue; // with two runs or more on both sides
    // Whether a slowdown is judged on the change alone: with one run on a
    // side, or with run counts at which the U test cannot reach
    // kSignificanceLevel whatever the times.
    bool decidedOnChangeAlone = false;
};

struct Comparison {
    std::vector<TestComparison> tests; // in this run's order
    std::vector<std::string> onlyInBaseline;
    std::vector<std::string> onlyNow;
};

Comparison Compare(const TimesPerTest &baseline, const TimesPerTest &now);

// Whether the U test can give p < kSignificanceLevel with these run counts
// at all: the p-value of two samples that do not overlap is the smallest
// it gives (2 / C(m + n, m) where it is exact), so 2 runs against up to 7
// and 3 against up to 4 never can.
bool SignificanceReachable(std::size_t baselineRuns, std::size_t nowRuns);

// The tests slower than the baseline by more than `percent` percent and,
// unless decided on the change alone, significantly so (p < 0.05).
std::vector<const TestComparison *> SlowerThan(const Comparison &comparison, double percent);

// A table for people: per test the baseline, now (in ms, in the run's own
// number format), the change and the p-value; then which tests a slowdown
// is judged on the change alone and why, and the tests that only one side
// has. Names are escaped for a terminal; columns stay apart whatever their
// widths.
std::string ComparisonText(const Comparison &comparison, std::string_view baselineName,
                           std::string_view decimalSeparator);

// How a comparison's text names its two sides.
struct ComparisonSides {
    std::string heading;        // the line above the table, without its line end
    std::string baselineColumn; // "Baseline ms"
    std::string nowColumn;      // "Now ms"
};
// The same table under other names.
std::string ComparisonText(const Comparison &comparison, const ComparisonSides &sides,
                           std::string_view decimalSeparator);

// Standard error's text when --fail-if-slower finds tests slower than
// `percent` allows: "slower than <what> by more than 5%: name (+6.10%),
// ..."; empty when none is.
std::string SlowerText(const Comparison &comparison, double percent, std::string_view what,
                       std::string_view decimalSeparator);

// A change in percent with two decimals and a sign ("+1.25%").
std::string ChangeText(double percent, std::string_view decimalSeparator);

} // namespace comparison
