#pragma once

#include "platform/expected.h"
#include "results/results.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A run set beside a baseline: a JSON file in Google Benchmark's layout,
// as the runner's own export writes it.
namespace comparison {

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

// The times a baseline may hold, in microseconds: from a femtosecond,
// below any counter's tick, to about 11.6 days a call.
inline constexpr double kShortestBaselineTimeUs = 1e-9;
inline constexpr double kLongestBaselineTimeUs = 1e12;

// The most a baseline file may hold. The runner's largest export, 10,000
// runs of every test with --per-call, comes to about 68 MB (at most 522
// bytes a run).
inline constexpr std::uintmax_t kMaxBaselineBytes = std::uintmax_t{256} * 1024 * 1024;

// The baseline, or what is wrong with it: a file that cannot be read, is larger than
// maxBytes (a regular file's size is checked before it is read,
// anything else is counted as it is read), is not JSON, or is not laid out
// as an export, or holds a run whose real_time is not above 0. The file is
// read as a stream: what is kept is each test's name and run times, so
// time and memory grow with the file only as far as those do.
// `maxBytes` is there for tests.
platform::Expected<Baseline> ReadBaseline(const std::filesystem::path &path,
                                          std::uintmax_t maxBytes = kMaxBaselineBytes);
// The same for text already read; `source` names it in messages. Throws
// BaselineError with what is wrong.
Baseline ParseBaseline(std::string_view text, std::string_view source);

// The runs' tests on one side (none: one library) as a baseline would hold
// them, in catalogue order.
Baseline TimesOf(const results::Results &results, std::string_view side = {});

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

Comparison Compare(const Baseline &baseline, const Baseline &now);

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
