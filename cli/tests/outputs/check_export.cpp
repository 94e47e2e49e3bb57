// Checks the files of --export-json and --export-csv against the lines the
// same run wrote: the same tests in the same order, each with the figure
// of its result line, its errors and (with --per-call) its per-call
// figures, formatted as the lines format them.
//   report_check_export LINES JSON CSV
#include "speedtest/average.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// What the lines say about one test in one run.
struct LinesOfTest {
    std::string average;
    std::string errors;
    std::vector<std::string> perCall; // min, median, p99, max; empty without --per-call
};

std::string Contents(const char *path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A figure of the lines with a full stop for the regional separator, which
// the exports never use.
std::string Unlocalised(std::string figure) {
    std::replace(figure.begin(), figure.end(), ',', '.');
    return figure;
}

std::vector<LinesOfTest> ReadLines(const std::string &text) {
    static const std::regex result("^Time taken for [0-9]+ loops of .* was: (.*)ms per "
                                   "transaction \\(average\\)$");
    static const std::regex errors("^errors: ([0-9]+)$");
    static const std::regex perCall(
        "^per call: min (.*) ms, median (.*) ms, p99 (.*) ms, max (.*) ms$");
    std::vector<LinesOfTest> tests;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (line == "Summary of" || line.starts_with("Summary of ")) {
            break; // the summary repeats figures; the runs' own lines are checked
        }
        if (std::regex_match(line, match, result)) {
            tests.push_back({Unlocalised(match[1]), "", {}});
        } else if (!tests.empty() && std::regex_match(line, match, errors)) {
            tests.back().errors = match[1];
        } else if (!tests.empty() && std::regex_match(line, match, perCall)) {
            tests.back().perCall = {Unlocalised(match[1]), Unlocalised(match[2]),
                                    Unlocalised(match[3]), Unlocalised(match[4])};
        }
    }
    return tests;
}

// Whether a time in microseconds is what a line's figure in milliseconds
// says: the figure is the time rounded to four significant digits. The
// export holds the nearest double to the run's figure, so a time on the
// edge between two roundings may land on either side; that is agreement.
bool Agrees(double microseconds, const std::string &figure) {
    const long double lineMs = std::stold(figure);
    const long double ms = static_cast<long double>(microseconds) / 1000.0L;
    if (lineMs == 0) {
        return ms == 0;
    }
    const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(lineMs))) - 3);
    return std::fabs(ms - lineMs) <= unit / 2 * (1 + 1e-9L);
}

std::string AsLineFigure(double microseconds) {
    return speedtest::FormatAverage(static_cast<long double>(microseconds) / 1000.0L, ".");
}

std::vector<std::string> SplitCsvRow(const std::string &row) {
    std::vector<std::string> fields(1);
    for (const char c : row) { // the exports' fields need no quotes
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A number as JSON writes it: the shortest text that reads back the same.
std::string NumberText(double value) {
    return json(value).dump();
}

int failures = 0;

void Expect(bool holds, const std::string &what) {
    if (!holds) {
        std::fprintf(stderr, "mismatch: %s\n", what.c_str());
        ++failures;
    }
}

// Each test's aggregates are of its own entries, wherever they stand among
// the others': its mean is the mean of its real times, its repetitions
// their number; its entries' repetition indexes rise.
void CheckAggregates(const json &benchmarks, const std::vector<json> &iterations) {
    std::map<std::string, std::vector<double>> realTimes;
    std::map<std::string, std::size_t> lastIndex;
    for (const json &entry : iterations) {
        const std::string name = entry["run_name"].get<std::string>();
        const auto index = entry["repetition_index"].get<std::size_t>();
        Expect(!lastIndex.contains(name) || lastIndex[name] < index,
               name + ": repetition index " + std::to_string(index) + " after a later one");
        lastIndex[name] = index;
        realTimes[name].push_back(entry["real_time"].get<double>());
    }
    for (const json &entry : benchmarks) {
        if (entry["run_type"] != "aggregate" || entry["aggregate_name"] != "mean") {
            continue;
        }
        const std::string name = entry["run_name"].get<std::string>();
        const std::vector<double> &times = realTimes[name];
        Expect(entry["repetitions"].get<std::size_t>() == times.size(),
               name + ": aggregate of " + std::to_string(times.size()) + " entries");
        double sum = 0;
        for (const double time : times) {
            sum += time;
        }
        const double mean = times.empty() ? 0 : sum / static_cast<double>(times.size());
        const double exported = entry["real_time"].get<double>();
        Expect(std::fabs(exported - mean) <= 1e-9 * std::fabs(mean),
               name + ": mean " + NumberText(exported) + ", its entries' " + NumberText(mean));
    }
}

} // namespace

int Check(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: report_check_export LINES JSON CSV\n");
        return 2;
    }
    const std::vector<LinesOfTest> lines = ReadLines(Contents(argv[1]));
    const json exported = json::parse(Contents(argv[2]));
    std::vector<json> iterations;
    for (const json &entry : exported["benchmarks"]) {
        if (entry["run_type"] == "iteration") {
            iterations.push_back(entry);
        }
    }
    std::istringstream csv(Contents(argv[3]));
    std::string row;
    std::getline(csv, row);
    Expect(row == "name,run_name,run_type,repetitions,repetition_index,iterations,real_time,"
                  "cpu_time,time_unit,errors,min,median,p99,max\r",
           "CSV header: " + row);

    // The runs of the suite are on the simulated device that ships.
    const json &context = exported["context"];
    Expect(!context["device_library"].get<std::string>().empty(), "context names the library");
    Expect(context.contains("simulator") && context["simulator"].contains("KORVAN_SIM_LATENCY"),
           "context holds the simulator's settings");
    // The machine as the runs had it: at least the processors the runs may
    // use, each one of the machine's, and the counter.
    const json &machine = context["machine"];
    Expect(machine.is_object(), "context holds the machine's state");
    if (machine.is_object()) {
        const std::size_t count = machine["processor_count"].get<std::size_t>();
        const std::size_t usable = machine["processors"].size();
        Expect(usable >= 1 && usable <= count, "the runs' processors are some of the machine's");
        Expect(machine["pinned"].get<bool>() == (usable < count), "pinned when fewer");
        Expect(machine["counter_frequency"].get<std::int64_t>() > 0, "the counter's frequency");
        Expect(!machine["scheduling"].get<std::string>().empty(), "the scheduling");
    }
    Expect(!lines.empty(), "the run wrote result lines");
    Expect(iterations.size() == lines.size(), "JSON has " + std::to_string(iterations.size()) +
                                                  " results, the lines " +
                                                  std::to_string(lines.size()));
    for (std::size_t i = 0; i < lines.size() && i < iterations.size(); ++i) {
        const json &entry = iterations[i];
        const std::string name = entry["name"].get<std::string>();
        const double realTime = entry["real_time"].get<double>();
        Expect(Agrees(realTime, lines[i].average), name + ": JSON real_time gives " +
                                                       AsLineFigure(realTime) + ", the line " +
                                                       lines[i].average);
        Expect(std::to_string(entry["errors"].get<std::uint32_t>()) == lines[i].errors,
               name + ": JSON errors differ from the line");
        const char *perCallNames[] = {"min", "median", "p99", "max"};
        Expect(entry.contains("median") == !lines[i].perCall.empty(),
               name + ": per-call figures in JSON and lines");
        for (std::size_t k = 0; k < lines[i].perCall.size() && entry.contains("median"); ++k) {
            const double value = entry[perCallNames[k]].get<double>();
            Expect(Agrees(value, lines[i].perCall[k]), name + ": per-call " + perCallNames[k] +
                                                           " " + AsLineFigure(value) + " against " +
                                                           lines[i].perCall[k]);
        }

        Expect(static_cast<bool>(std::getline(csv, row)), name + ": a CSV row");
        const std::vector<std::string> fields = SplitCsvRow(row);
        Expect(fields.size() == 14, name + ": 14 CSV fields in " + row);
        if (fields.size() == 14) {
            Expect(fields[0] == name, "CSV row " + std::to_string(i) + " is " + fields[0]);
            Expect(fields[6] == NumberText(realTime),
                   name + ": CSV real_time " + fields[6] + " against JSON's");
            Expect(Agrees(std::stod(fields[6]), lines[i].average),
                   name + ": CSV real_time " + fields[6] + " against " + lines[i].average);
            Expect(fields[9] == lines[i].errors, name + ": CSV errors");
            Expect(fields[8] == "us", name + ": CSV time unit");
        }
    }
    Expect(!std::getline(csv, row), "no CSV rows beyond the results");
    CheckAggregates(exported["benchmarks"], iterations);
    if (failures == 0) {
        std::printf("%zu results agree with the lines\n", lines.size());
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    try {
        return Check(argc, argv);
    } catch (const std::exception &error) {
        // A file that is no export (JSON that does not parse, a missing field).
        std::fprintf(stderr, "report_check_export: %s\n", error.what());
        return 1;
    }
}
