#pragma once

#include "speedtest/run.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A run set beside a baseline: a JSON file in Google Benchmark's layout,
// as the runner's own export writes it.
namespace report {

// A baseline file that cannot be used; the text says which and why.
class BaselineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One test's real time per run, in microseconds.
struct TestTimes {
    std::string name;
    std::vector<double> realTimesUs;
};

// A baseline's tests, in the file's order: its "iteration" entries (those
// without a run_type count as such), grouped by name.
using Baseline = std::vector<TestTimes>;

// Throws BaselineError for a file that cannot be read, is not JSON, or is
// not laid out as an export.
Baseline ReadBaseline(const std::filesystem::path &path);
// The same for text already read; `source` names it in messages.
Baseline ParseBaseline(std::string_view text, std::string_view source);

// This run's tests as a baseline would hold them.
Baseline TimesOf(const std::vector<speedtest::RunResult> &runs);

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
};

struct Comparison {
    std::vector<TestComparison> tests; // in this run's order
    std::vector<std::string> onlyInBaseline;
    std::vector<std::string> onlyNow;
};

Comparison Compare(const Baseline &baseline, const Baseline &now);

// The tests slower than the baseline by more than `percent` percent and,
// where both sides have two runs or more, significantly so.
std::vector<const TestComparison *> SlowerThan(const Comparison &comparison, double percent);

// A table for people: per test the baseline, now (in ms, in the run's own
// number format), the change and the p-value; then the tests that only
// one side has.
std::string ComparisonText(const Comparison &comparison, std::string_view baselineName,
                           std::string_view decimalSeparator);

// A change in percent with two decimals and a sign ("+1.25%").
std::string ChangeText(double percent, std::string_view decimalSeparator);

} // namespace report
