/*
 * Sets two sets of run times side by side, test by test, and words the outcome. TimesOf takes one
 * side's times out of the results, and Compare matches two such lists by name into rows of
 * medians, change and p-value, noting the tests found on one side only. SlowerThan then picks the
 * rows that count as slowdowns, which SlowerText puts in one line, while ComparisonText lays out
 * all the rows as a table. The decision whether a p-value can count at all is made once, in
 * Compare, and carried in each row.
 */
#include "comparison/compare.h"

#include "platform/terminal.h"
#include "speedtest/average.h"
#include "speedtest/catalogue.h"
#include "statistics/mann_whitney.h"
#include "statistics/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

namespace comparison {

namespace {

// As Google Benchmark's compare tool: relative to the old value, or to the
// mean of both when the old one is 0.
double ChangePercent(double before, double now) {
    // Without this, two zeros would divide 0 by 0 below.
    if (before == 0 && now == 0) {
        return 0;
    }
    // From 4 to 5 is 25 percent. From 0 to any positive time the base is half the new value, so
    // the change is always 200 percent.
    const double base = before == 0 ? (before + now) / 2 : std::fabs(before);
    return (now - before) / base * 100;
}

std::string FixedText(double value, int decimals, bool withSign, std::string_view separator) {
    char text[64];
    std::snprintf(text, sizeof text, withSign ? "%+.*f" : "%.*f", decimals, value);
    std::string result(text);
    // snprintf follows the C locale's radix character, which the program
    // leaves at "." or the user's; either way the separator is ours.
    const std::size_t radix = result.find_first_of(".,");
    // With 0 decimals there is no radix to replace. The separator may be longer than one byte,
    // hence a replace rather than an assignment.
    if (radix != std::string::npos) {
        result.replace(radix, 1, separator);
    }
    return result;
}

// Columns on a terminal: UTF-8's continuation bytes take none.
std::size_t DisplayWidth(std::string_view text) {
    // Counts the bytes that are not of the form 10xxxxxx, so a two-byte "é" counts once. Each code
    // point is taken as one column, whatever a terminal draws for it.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string PaddedLeft(const std::string &text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    // The sizes are unsigned: the test keeps width - shown from wrapping round. Text that is too
    // long is kept whole, not cut.
    return shown >= width ? text : std::string(width - shown, ' ') + text;
}

std::string PaddedRight(const std::string &text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

// The names are escaped here but the label is written as given. An empty list would leave the bare
// label, so callers pass at least one name.
std::string NamesLine(std::string_view label, const std::vector<std::string> &names) {
    std::string line(label);
    for (std::size_t i = 0; i < names.size(); ++i) {
        line += (i == 0 ? " " : ", ") + platform::EscapedForTerminal(names[i]);
    }
    return line + "\n";
}

// Which tests a slowdown is judged on the change alone, a line per pair of
// run counts: the gate is never off without saying so.
std::string ChangeAloneLines(const Comparison &comparison) {
    // The ordered map gives the lines a fixed order: by baseline runs, then by runs now.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> namesByRuns;
    for (const TestComparison &test : comparison.tests) {
        if (test.decidedOnChangeAlone) {
            namesByRuns[{test.baselineRuns, test.nowRuns}].push_back(test.name);
        }
    }
    std::string text;
    for (const auto &[runs, names] : namesByRuns) {
        // The 0.05 in this text is spelt out apart from kSignificanceLevel, which
        // SignificanceReachable compares with; the two have to change together.
        const std::string why = runs.first == 1 || runs.second == 1
                                    ? "there is no U test (it needs 2 runs on each side)"
                                    : "the U test cannot reach p < 0.05";
        text +=
            NamesLine("With " + std::to_string(runs.first) + " and " + std::to_string(runs.second) +
                          " runs " + why + ": a slowdown is judged on the change alone for",
                      names);
    }
    return text;
}

} // namespace

// Only tests whose side equals the one asked for are taken, in the order the results hold them.
TimesPerTest TimesOf(const results::Results &results, std::string_view side) {
    TimesPerTest times;
    for (const results::TestResults &test : results.Tests()) {
        if (test.side != side) {
            continue;
        }
        TestTimes &ofTest = times.emplace_back();
        ofTest.name = speedtest::SpeedTestName(test.id);
        for (const results::TestRun &run : test.runs) {
            // Milliseconds to microseconds, multiplied as long double so that rounding to double
            // comes last.
            ofTest.realTimesUs.push_back(static_cast<double>(run.averageMs * 1000.0L));
        }
    }
    return times;
}

// Rows and onlyNow follow the order of now, onlyInBaseline that of the baseline.
Comparison Compare(const TimesPerTest &baseline, const TimesPerTest &now) {
    const auto indexOf = [](const Baseline &side) {
        // The keys and pointers refer into the caller's lists, so the index is good only while
        // those stay unchanged. Of a repeated name, emplace keeps the first.
        std::unordered_map<std::string_view, const TestTimes *> index;
        for (const TestTimes &test : side) {
            index.emplace(test.name, &test);
        }
        return index;
    };
    const auto baselineByName = indexOf(baseline);
    const auto nowByName = indexOf(now);
    Comparison comparison;
    for (const TestTimes &test : now) {
        const auto before = baselineByName.find(test.name);
        if (before == baselineByName.end()) {
            comparison.onlyNow.push_back(test.name);
            continue;
        }
        const std::vector<double> &beforeUs = before->second->realTimesUs;
        TestComparison row;
        row.name = test.name;
        row.baselineUs = statistics::Median(beforeUs);
        row.nowUs = statistics::Median(test.realTimesUs);
        row.changePercent = ChangePercent(row.baselineUs, row.nowUs);
        row.baselineRuns = beforeUs.size();
        row.nowRuns = test.realTimesUs.size();
        // With a single run on either side pValue stays empty, which puts the test among those
        // judged on the change alone.
        if (row.baselineRuns >= 2 && row.nowRuns >= 2) {
            row.pValue = statistics::MannWhitneyPValue(beforeUs, test.realTimesUs);
        }
        // A p-value that could not fall below the level even for a complete separation says
        // nothing against a slowdown, so such a test must not be excused by it.
        row.decidedOnChangeAlone =
            !row.pValue || !SignificanceReachable(row.baselineRuns, row.nowRuns);
        comparison.tests.push_back(row);
    }
    for (const TestTimes &test : baseline) {
        if (!nowByName.contains(test.name)) {
            comparison.onlyInBaseline.push_back(test.name);
        }
    }
    return comparison;
}

bool SignificanceReachable(std::size_t baselineRuns, std::size_t nowRuns) {
    if (baselineRuns == 0 || nowRuns == 0) {
        return false;
    }
    // The p-value of the most extreme outcome: every baseline run faster
    // than every run now, no two alike.
    std::vector<double> before(baselineRuns);
    // For 2 and 3 runs the samples are 0, 1 and 2, 3, 4. Starting the second at baselineRuns keeps
    // them apart and free of ties.
    std::vector<double> after(nowRuns);
    std::iota(before.begin(), before.end(), 0.0);
    std::iota(after.begin(), after.end(), static_cast<double>(baselineRuns));
    return statistics::MannWhitneyPValue(before, after) < kSignificanceLevel;
}

// The pointers refer into comparison.tests, so the comparison must outlive the result and stay
// unchanged.
std::vector<const TestComparison *> SlowerThan(const Comparison &comparison, double percent) {
    std::vector<const TestComparison *> slower;
    for (const TestComparison &test : comparison.tests) {
        const bool significant =
            test.decidedOnChangeAlone || (test.pValue && *test.pValue < kSignificanceLevel);
        // The limit itself still passes: at 5 percent a change of exactly 5 is not listed, and one
        // of 8 with a p-value that misses the level is not either.
        if (test.changePercent > percent && significant) {
            slower.push_back(&test);
        }
    }
    return slower;
}

// Rounded for display only: SlowerThan compares the full value, so a change of 5.001 exceeds a
// limit of 5 yet reads "+5.00%".
std::string ChangeText(double percent, std::string_view decimalSeparator) {
    return FixedText(percent, 2, true, decimalSeparator) + "%";
}

std::string ComparisonText(const Comparison &comparison, std::string_view baselineName,
                           std::string_view decimalSeparator) {
    return ComparisonText(comparison,
                          {"Compared with " + platform::EscapedForTerminal(baselineName) +
                               " (median of each test's runs)",
                           "Baseline ms", "Now ms"},
                          decimalSeparator);
}

// The heading and column titles in sides are written as given; the overload above escapes the
// baseline's name before passing it on.
std::string ComparisonText(const Comparison &comparison, const ComparisonSides &sides,
                           std::string_view decimalSeparator) {
    // One test with a p-value is enough for the column; tests without one then show "-".
    const bool withPValues = std::any_of(comparison.tests.begin(), comparison.tests.end(),
                                         [](const TestComparison &test) { return test.pValue; });
    const auto ms = [&](double us) {
        return speedtest::FormatAverage(static_cast<long double>(us) / 1000.0L, decimalSeparator);
    };
    // The cells first, then each column as wide as its widest cell: a
    // name or figure of any length keeps the columns apart.
    std::vector<std::array<std::string, 5>> rows;
    rows.push_back(
        {"Test", sides.baselineColumn, sides.nowColumn, "Change", withPValues ? "p-value" : ""});
    for (const TestComparison &test : comparison.tests) {
        rows.push_back({platform::EscapedForTerminal(test.name), ms(test.baselineUs),
                        ms(test.nowUs), ChangeText(test.changePercent, decimalSeparator),
                        !withPValues  ? ""
                        : test.pValue ? FixedText(*test.pValue, 4, false, decimalSeparator)
                                      : "-"});
    }
    // Each figure column at least as wide as it has always been, and two
    // spaces wider than its widest cell.
    std::array<std::size_t, 5> widths = {0, 13, 13, 10, 10};
    for (const auto &row : rows) {
        widths[0] = std::max(widths[0], DisplayWidth(row[0]));
        for (std::size_t column = 1; column < row.size(); ++column) {
            // The two extra columns are the gap to the cell on the left, since figures are aligned
            // right: a 12-column cell widens 13 to 14. The name column therefore needs no gap of
            // its own.
            widths[column] = std::max(widths[column], DisplayWidth(row[column]) + 2);
        }
    }
    std::string text = "\n" + sides.heading + "\n";
    for (const auto &row : rows) {
        text += PaddedRight(row[0], widths[0]);
        // Without p-values the fifth column is left out, or its minimum width would end each line
        // in blanks.
        for (std::size_t column = 1; column < (withPValues ? 5 : 4); ++column) {
            text += PaddedLeft(row[column], widths[column]);
        }
        text += "\n";
    }
    text += ChangeAloneLines(comparison);
    if (!comparison.onlyInBaseline.empty()) {
        text += NamesLine("Not in this run:", comparison.onlyInBaseline);
    }
    if (!comparison.onlyNow.empty()) {
        text += NamesLine("Not in the baseline:", comparison.onlyNow);
    }
    return text;
}

// An empty result means that no test is slower by more than the limit.
std::string SlowerText(const Comparison &comparison, double percent, std::string_view what,
                       std::string_view decimalSeparator) {
    std::string names;
    for (const TestComparison *test : SlowerThan(comparison, percent)) {
        names += (names.empty() ? "" : ", ") + test->name + " (" +
                 ChangeText(test->changePercent, decimalSeparator) + ")";
    }
    if (names.empty()) {
        return "";
    }
    char limit[32];
    // %g drops trailing zeros, so a limit of 5.0 reads "5".
    std::snprintf(limit, sizeof limit, "%g", percent);
    return "slower than " + std::string(what) + " by more than " + std::string(limit) +
           "%: " + names;
}

} // namespace comparison
