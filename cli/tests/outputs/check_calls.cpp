// Checks the file of --export-calls against the lines the same run wrote:
// per run and test, in order, as many rows as the test's loops, whose
// durations give the per-call line's min, median, p99 and max (formatted as
// the line formats them); starts that increase, each pass starting where
// the one before it in its loop ended; the number of rows expected.
//   report_check_calls LINES CALLS ROWS
#include "speedtest/average.h"
#include "speedtest/pass_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the lines say about one test in one run.
struct LinesOfTest {
    unsigned loops = 0;
    std::vector<std::string> perCall; // min, median, p99, max
};

// One row of the calls file.
struct Row {
    unsigned run = 0;
    std::string test;
    unsigned pass = 0;
    double startUs = 0;
    double durationUs = 0;
};

// The passes of one test in one run: consecutive rows of the same run and
// test, passes counting from 1.
struct Group {
    unsigned run = 0;
    std::string test;
    std::vector<Row> rows;
};

std::string Contents(const char *path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A figure of the lines with a full stop for the regional separator.
std::string Unlocalised(std::string figure) {
    std::replace(figure.begin(), figure.end(), ',', '.');
    return figure;
}

std::vector<LinesOfTest> ReadLines(const std::string &text) {
    static const std::regex result("^Time taken for ([0-9]+) loops of .*$");
    static const std::regex perCall(
        "^per call: min (.*) ms, median (.*) ms, p99 (.*) ms, max (.*) ms$");
    std::vector<LinesOfTest> tests;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (line.starts_with("Summary of ")) {
            break; // the summary's figures are of the pool, not of a run
        }
        if (std::regex_match(line, match, result)) {
            tests.push_back({static_cast<unsigned>(std::stoul(match[1])), {}});
        } else if (!tests.empty() && std::regex_match(line, match, perCall)) {
            tests.back().perCall = {Unlocalised(match[1]), Unlocalised(match[2]),
                                    Unlocalised(match[3]), Unlocalised(match[4])};
        }
    }
    return tests;
}

int failures = 0;

void Expect(bool holds, const std::string &what) {
    if (!holds) {
        std::fprintf(stderr, "mismatch: %s\n", what.c_str());
        ++failures;
    }
}

// A number of the file: the whole field, in the C format.
template <typename Number> bool Parse(const std::string &field, Number &value) {
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

std::vector<Group> ReadCalls(const std::string &text) {
    std::vector<Group> groups;
    std::istringstream rows(text);
    std::string row;
    std::getline(rows, row);
    Expect(row == "run,test,pass,start_us,duration_us\r", "header: " + row);
    while (std::getline(rows, row)) {
        Expect(row.ends_with('\r'), "a row that does not end in CR LF: " + row);
        std::vector<std::string> fields(1);
        for (const char c : row.substr(0, row.size() - 1)) {
            if (c == ',') {
                fields.emplace_back();
            } else {
                fields.back() += c;
            }
        }
        Row parsed;
        const bool read = fields.size() == 5 && Parse(fields[0], parsed.run) &&
                          Parse(fields[2], parsed.pass) && Parse(fields[3], parsed.startUs) &&
                          Parse(fields[4], parsed.durationUs);
        Expect(read, "a row that does not read: " + row);
        if (!read) {
            continue;
        }
        parsed.test = fields[1];
        if (groups.empty() || groups.back().run != parsed.run ||
            groups.back().test != parsed.test) {
            groups.push_back({parsed.run, parsed.test, {}});
        }
        groups.back().rows.push_back(parsed);
    }
    return groups;
}

// Whether a figure of the file formats as the line's. The file holds each
// time in microseconds, the run's milliseconds times 1000; divided back it
// may be a unit in the last place off the run's double, which matters only
// on the edge between two roundings: a neighbour within two units that
// formats as the line is agreement.
int edgeAgreements = 0;

bool FormatsAs(double ms, const std::string &figure) {
    if (speedtest::FormatAverage(ms, ".") == figure) {
        return true;
    }
    for (const double direction : {-INFINITY, INFINITY}) {
        double neighbour = ms;
        for (int step = 0; step < 2; ++step) {
            neighbour = std::nextafter(neighbour, direction);
            if (speedtest::FormatAverage(neighbour, ".") == figure) {
                ++edgeAgreements;
                return true;
            }
        }
    }
    return false;
}

void CheckGroup(const Group &group, const LinesOfTest &lines, const std::string &name) {
    Expect(group.rows.size() == lines.loops, name + ": " + std::to_string(group.rows.size()) +
                                                 " rows for " + std::to_string(lines.loops) +
                                                 " loops");
    std::vector<double> passMs;
    for (std::size_t i = 0; i < group.rows.size(); ++i) {
        const Row &row = group.rows[i];
        Expect(row.pass == i + 1,
               name + ": pass " + std::to_string(row.pass) + " in row " + std::to_string(i + 1));
        passMs.push_back(row.durationUs / 1000.0);
        if (i > 0) {
            // The sum is kept wider than the times: the start is the
            // previous start plus its time to well within a picosecond.
            const Row &before = group.rows[i - 1];
            Expect(std::fabs(row.startUs - (before.startUs + before.durationUs)) < 1e-6,
                   name + ": pass " + std::to_string(row.pass) + " does not start where pass " +
                       std::to_string(before.pass) + " ended");
        }
    }
    Expect(lines.perCall.size() == 4, name + ": the lines have no per-call line");
    if (passMs.empty() || lines.perCall.size() != 4) {
        return;
    }
    const speedtest::PassSpread spread = speedtest::ExactSpread(passMs);
    const double figures[] = {spread.minMs, spread.medianMs, spread.p99Ms, spread.maxMs};
    const char *names[] = {"min", "median", "p99", "max"};
    for (std::size_t k = 0; k < 4; ++k) {
        Expect(FormatsAs(figures[k], lines.perCall[k]),
               name + ": " + names[k] + " " + speedtest::FormatAverage(figures[k], ".") +
                   " from the file, " + lines.perCall[k] + " in the line");
    }
}

} // namespace

int Check(int argc, char **argv) {
    unsigned long expectedRows = 0;
    if (argc != 4 || !Parse(std::string(argv[3]), expectedRows)) {
        std::fprintf(stderr, "usage: report_check_calls LINES CALLS ROWS\n");
        return 2;
    }
    const std::vector<LinesOfTest> lines = ReadLines(Contents(argv[1]));
    const std::vector<Group> groups = ReadCalls(Contents(argv[2]));
    Expect(!lines.empty(), "the run wrote result lines");
    Expect(groups.size() == lines.size(), "the file has " + std::to_string(groups.size()) +
                                              " tests of runs, the lines " +
                                              std::to_string(lines.size()));
    std::size_t rows = 0;
    const Row *previous = nullptr;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const Group &group = groups[i];
        const std::string name = "run " + std::to_string(group.run) + " " + group.test;
        Expect(i == 0 ? group.run == 1
                      : group.run == groups[i - 1].run || group.run == groups[i - 1].run + 1,
               name + ": runs count from 1 in order");
        for (const Row &row : group.rows) {
            // Each pass starts after the one before it, in any test of any
            // run, and not before it ended.
            const bool inOrder =
                previous == nullptr
                    ? row.startUs == 0
                    : (row.startUs > previous->startUs || previous->durationUs == 0) &&
                          row.startUs >= previous->startUs + previous->durationUs - 1e-6;
            Expect(inOrder, name + ": pass " + std::to_string(row.pass) + " starts at " +
                                std::to_string(row.startUs) +
                                " us, before the pass before it ended");
            previous = &row;
        }
        if (i < lines.size()) {
            CheckGroup(group, lines[i], name);
        }
        rows += group.rows.size();
    }
    Expect(rows == expectedRows, std::to_string(rows) + " rows, expected " + argv[3]);
    if (failures == 0) {
        std::printf("%zu rows of %zu tests of runs agree with the lines (%d figures on a rounding "
                    "edge)\n",
                    rows, groups.size(), edgeAgreements);
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    try {
        return Check(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "report_check_calls: %s\n", error.what());
        return 1;
    }
}
