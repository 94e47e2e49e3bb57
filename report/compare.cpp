/*
 * Compares the times of this run with those of an earlier export and writes the result as a text
 * table. The export's JSON and the run's own results both become a Baseline, a list of test names
 * with their times in microseconds, built through AddTime. Compare then pairs the two lists by
 * name and works out medians, changes and p-values. Its result feeds both the choice of slower
 * tests and the table.
 */
#include "report/compare.h"

#include "report/mann_whitney.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace report {

namespace {

using Json = nlohmann::json;

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Microseconds per unit of Google Benchmark's time units.
std::optional<double> MicrosecondsPer(std::string_view unit) {
    if (unit == "s") {
        return 1e6;
    }
    if (unit == "ms") {
        return 1e3;
    }
    if (unit == "us") {
        return 1.0;
    }
    if (unit == "ns") {
        return 1e-3;
    }
    return std::nullopt;
}

// Takes a copy, so sorting leaves the caller's times in their order. The list must not be empty:
// AddTime creates a test together with its first time. An even count takes the mean of the middle
// two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// As Google Benchmark's compare tool: relative to the old value, or to the
// mean of both when the old one is 0.
double ChangePercent(double before, double now) {
    if (before == 0 && now == 0) {
        return 0;
    }
    // From 200 to 150 the change is -50 / 200, or -25 %. From 0 to 5 the base is 2.5, which gives
    // 200 % instead of a division by zero.
    const double base = before == 0 ? (before + now) / 2 : std::fabs(before);
    return (now - before) / base * 100;
}

// Times with the same name collect under one test, so repeated entries or runs become its samples.
// New names go to the end, which keeps tests in the order they first appear.
void AddTime(Baseline &baseline, const std::string &name, double realTimeUs) {
    auto test = std::find_if(baseline.begin(), baseline.end(),
                             [&](const TestTimes &times) { return times.name == name; });
    if (test == baseline.end()) {
        baseline.push_back({name, {}});
        test = std::prev(baseline.end());
    }
    test->realTimesUs.push_back(realTimeUs);
}

// Reads one benchmark entry into the baseline; aggregates are skipped.
void ReadEntry(Baseline &baseline, const Json &entry, std::size_t index, std::string_view source) {
    const auto wrong = [&](std::string_view what) {
        return BaselineError("baseline " + Quoted(source) +
                             " is not laid out as an export of --export-json: benchmarks[" +
                             std::to_string(index) + "] " + std::string(what));
    };
    if (!entry.is_object()) {
        throw wrong("is not an object");
    }
    // Aggregates leave before the checks below, so they need none of those fields. Counting a mean
    // or median as one more run would distort the samples.
    if (entry.contains("run_type") && entry["run_type"] == "aggregate") {
        return;
    }
    // The entry is const, and operator[] on a const JSON object must not be given a missing key,
    // so contains comes first here and in the checks that follow.
    if (!entry.contains("name") || !entry["name"].is_string()) {
        throw wrong("has no name");
    }
    if (!entry.contains("real_time") || !entry["real_time"].is_number()) {
        throw wrong("has no number real_time");
    }
    if (!entry.contains("time_unit") || !entry["time_unit"].is_string()) {
        throw wrong("has no time_unit");
    }
    const auto unit = MicrosecondsPer(entry["time_unit"].get<std::string>());
    if (!unit) {
        throw wrong("has an unknown time_unit");
    }
    // Everything is stored in microseconds whatever the export's unit: 2.5 with "ms" is kept as
    // 2500.
    AddTime(baseline, entry["name"].get<std::string>(), entry["real_time"].get<double>() * *unit);
}

// With 2 decimals, a sign and "," as separator, -3.456 becomes "-3,46". The sign option puts a
// plus before positive values.
std::string FixedText(double value, int decimals, bool withSign, std::string_view separator) {
    char text[64];
    std::snprintf(text, sizeof text, withSign ? "%+.*f" : "%.*f", decimals, value);
    std::string result(text);
    // snprintf follows the C locale's radix character, which the program
    // leaves at "." or the user's; either way the separator is ours.
    const std::size_t radix = result.find_first_of(".,");
    if (radix != std::string::npos) {
        result.replace(radix, 1, separator);
    }
    return result;
}

// The size test comes first because the unsigned subtraction would wrap for a text longer than the
// width; such a text is returned whole.
std::string PaddedLeft(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PaddedRight(const std::string &text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string NamesLine(std::string_view label, const std::vector<std::string> &names) {
    std::string line(label);
    for (std::size_t i = 0; i < names.size(); ++i) {
        line += (i == 0 ? " " : ", ") + names[i];
    }
    return line + "\n";
}

} // namespace

Baseline ParseBaseline(std::string_view text, std::string_view source) {
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error &error) {
        // "[json.exception.parse_error.101] parse error at ...": the part
        // after the library's own tag says what and where.
        std::string_view reason = error.what();
        reason.remove_prefix(std::min(reason.size(), reason.find("] ") + 2));
        throw BaselineError("baseline " + Quoted(source) + " is not JSON: " + std::string(reason));
    }
    if (!json.is_object() || !json.contains("benchmarks") || !json["benchmarks"].is_array()) {
        throw BaselineError("baseline " + Quoted(source) +
                            " is not laid out as an export of --export-json: no benchmarks array");
    }
    Baseline baseline;
    const Json &entries = json["benchmarks"];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ReadEntry(baseline, entries[i], i, source);
    }
    // Reached with an empty benchmarks array, and also when every entry was an aggregate and got
    // skipped.
    if (baseline.empty()) {
        throw BaselineError("baseline " + Quoted(source) + " has no results");
    }
    return baseline;
}

Baseline ReadBaseline(const std::filesystem::path &path) {
    const std::string name = path.string();
    std::error_code error;
    // The overload with an error code does not throw, so a path that does not exist passes on to
    // the open below, which reports it.
    if (std::filesystem::is_directory(path, error)) {
        throw BaselineError("baseline " + Quoted(name) + " is a folder");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw BaselineError("cannot read baseline " + Quoted(name) + ": " + std::strerror(errno));
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        throw BaselineError("cannot read baseline " + Quoted(name) + ": " + std::strerror(errno));
    }
    return ParseBaseline(text, name);
}

// Each run adds one time per test result, so three runs of a test give three samples under its
// name. Names come from the catalogue and must equal the export's names for Compare to pair them.
// Averages are in milliseconds, so 1.5 becomes 1500.
Baseline TimesOf(const std::vector<speedtest::RunResult> &runs) {
    Baseline times;
    for (const speedtest::RunResult &run : runs) {
        for (const speedtest::TestResult &test : run.tests) {
            AddTime(times, std::string(speedtest::SpeedTestName(test.id)),
                    static_cast<double>(test.averageMs * 1000.0L));
        }
    }
    return times;
}

// Rows follow the order of the current run. Tests found on one side only get no row and are listed
// by name instead, the baseline's in a second pass.
Comparison Compare(const Baseline &baseline, const Baseline &now) {
    const auto find = [](const Baseline &side, const std::string &name) {
        const auto found = std::find_if(side.begin(), side.end(),
                                        [&](const TestTimes &test) { return test.name == name; });
        return found == side.end() ? nullptr : &*found;
    };
    Comparison comparison;
    for (const TestTimes &test : now) {
        const TestTimes *before = find(baseline, test.name);
        if (before == nullptr) {
            comparison.onlyNow.push_back(test.name);
            continue;
        }
        TestComparison row;
        row.name = test.name;
        row.baselineUs = Median(before->realTimesUs);
        row.nowUs = Median(test.realTimesUs);
        row.changePercent = ChangePercent(row.baselineUs, row.nowUs);
        row.baselineRuns = before->realTimesUs.size();
        row.nowRuns = test.realTimesUs.size();
        // With a single run on either side the p-value stays unset, which SlowerThan and the table
        // treat as a case of its own. The test gets all the times, not the medians.
        if (row.baselineRuns >= 2 && row.nowRuns >= 2) {
            row.pValue = MannWhitneyPValue(before->realTimesUs, test.realTimesUs);
        }
        comparison.tests.push_back(row);
    }
    for (const TestTimes &test : baseline) {
        if (find(now, test.name) == nullptr) {
            comparison.onlyInBaseline.push_back(test.name);
        }
    }
    return comparison;
}

// The pointers refer into the comparison's own rows, so it must outlive the result and its rows
// must not change meanwhile.
std::vector<const TestComparison *> SlowerThan(const Comparison &comparison, double percent) {
    std::vector<const TestComparison *> slower;
    for (const TestComparison &test : comparison.tests) {
        // A missing p-value counts as significant, so with single runs the percentage alone
        // decides. Both limits are strict: a change of exactly the given percent is not slower.
        // The unrounded change is compared, so 5.004 exceeds 5 although it is shown as +5.00%.
        const bool significant = !test.pValue || *test.pValue < kSignificanceLevel;
        if (test.changePercent > percent && significant) {
            slower.push_back(&test);
        }
    }
    return slower;
}

std::string ChangeText(double percent, std::string_view decimalSeparator) {
    return FixedText(percent, 2, true, decimalSeparator) + "%";
}

std::string ComparisonText(const Comparison &comparison, std::string_view baselineName,
                           std::string_view decimalSeparator) {
    // The p-value column appears as soon as one test has a p-value.
    const bool withPValues = std::any_of(comparison.tests.begin(), comparison.tests.end(),
                                         [](const TestComparison &test) { return test.pValue; });
    // Starting from the heading's own width keeps the columns aligned when every test name is
    // shorter.
    std::size_t nameWidth = std::string_view("Test").size();
    for (const TestComparison &test : comparison.tests) {
        nameWidth = std::max(nameWidth, test.name.size());
    }
    std::string text =
        "\nCompared with " + std::string(baselineName) + " (median of each test's runs)\n";
    // The heading's spaces match the widths used for the rows below: 13, 13, 10 and 10 characters.
    // Changing one means changing the other.
    text += PaddedRight("Test", nameWidth) + "  Baseline ms       Now ms    Change" +
            (withPValues ? "   p-value" : "") + "\n";
    for (const TestComparison &test : comparison.tests) {
        const auto ms = [&](double us) {
            return speedtest::FormatAverage(static_cast<long double>(us) / 1000.0L,
                                            decimalSeparator);
        };
        text += PaddedRight(test.name, nameWidth) + PaddedLeft(ms(test.baselineUs), 13) +
                PaddedLeft(ms(test.nowUs), 13) +
                PaddedLeft(ChangeText(test.changePercent, decimalSeparator), 10);
        if (withPValues) {
            // A test without a p-value shows a dash, so its row keeps the column that other tests
            // need.
            text += PaddedLeft(
                test.pValue ? FixedText(*test.pValue, 4, false, decimalSeparator) : "-", 10);
        }
        text += "\n";
    }
    if (!comparison.onlyInBaseline.empty()) {
        text += NamesLine("Not in this run:", comparison.onlyInBaseline);
    }
    if (!comparison.onlyNow.empty()) {
        text += NamesLine("Not in the baseline:", comparison.onlyNow);
    }
    return text;
}

} // namespace report
