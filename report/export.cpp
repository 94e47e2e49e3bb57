#include "report/export.h"

#include "platform/paths.h"
#include "report/setting_words.h"
#include "report/statistics.h"
#include "speedtest/catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace report {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kMicrosecondsPerMs = 1000.0;

std::string_view RunEndName(speedtest::RunEnd end) {
    switch (end) {
    case speedtest::RunEnd::completed:
        return "completed";
    case speedtest::RunEnd::noSingleDevice:
        return "no single device";
    case speedtest::RunEnd::stoppedByFailedRead:
        return "stopped by failed read";
    }
    return "";
}

// One test's result in one run, with where it stands among the runs: its
// index and how many runs it finished in (fewer than the runs asked for
// after an early end).
struct Entry {
    const speedtest::TestResult *test;
    std::string name; // the test's, with its library's side when there are two
    // Its place in the test's family: 0, or 1 for side B's results.
    std::size_t familyInstance;
    std::size_t repetitionIndex;
    std::size_t repetitions;
};

// A test's figures as an export writes them: times in microseconds.
struct EntryFigures {
    double realTime;
    std::optional<double> cpuTime;
    std::optional<speedtest::PassSpread> perCall;
};

EntryFigures FiguresOf(const speedtest::TestResult &test) {
    EntryFigures figures{static_cast<double>(test.averageMs * 1000.0L), std::nullopt, std::nullopt};
    if (test.cpuMsPerPass) {
        figures.cpuTime = *test.cpuMsPerPass * kMicrosecondsPerMs;
    }
    if (const auto &perCall = test.perCall) {
        figures.perCall = speedtest::PassSpread{
            perCall->minMs * kMicrosecondsPerMs, perCall->medianMs * kMicrosecondsPerMs,
            perCall->p99Ms * kMicrosecondsPerMs, perCall->maxMs * kMicrosecondsPerMs};
    }
    return figures;
}

// A library's identity; what could not be had is empty (its size null).
Json LibraryJson(const RunContext::Library &library) {
    const LibraryIdentity &identity = library.identity;
    Json json;
    if (!library.side.empty()) {
        json["side"] = library.side;
    }
    json["path"] = platform::PathText(identity.path);
    json["size"] = identity.size ? Json(*identity.size) : Json(nullptr);
    json["modified"] = identity.modified;
    json["sha256"] = identity.sha256;
    if (identity.fileVersion) {
        json["file_version"] = *identity.fileVersion;
    }
    if (const auto &settings = library.settingsFile) {
        json["simulator_settings_file"] = {{"path", platform::PathText(settings->path)},
                                           {"sha256", settings->sha256}};
    }
    return json;
}

Json ContextJson(const RunContext &context, const std::vector<speedtest::RunResult> &runs) {
    Json json;
    json["date"] = context.date;
    json["host_name"] = context.hostName;
    json["executable"] = context.executable;
    json["num_cpus"] = context.cpuCount;
    json["library_build_type"] = context.buildType;
    json["device_library"] = context.deviceLibrary;
    Json libraries = Json::array();
    for (const RunContext::Library &library : context.deviceLibraries) {
        libraries.push_back(LibraryJson(library));
    }
    json["device_libraries"] = libraries;
    if (context.simulatorSettings) {
        Json simulator = Json::object();
        for (const auto &[name, value] : *context.simulatorSettings) {
            simulator[name] = value;
        }
        json["simulator"] = simulator;
    }
    json["loop_count"] = context.settings.LoopCount;
    json["csa_mode"] = WordOf(kCsaModeWords, context.settings.CsaMode);
    json["ad_buffer"] = WordOf(kAdBufferKindWords, context.settings.AdBufferKind);
    json["repeat"] = context.repeat;
    json["warmup"] = context.warmup;
    json["per_call"] = context.perCall;
    if (context.deviceIndex) {
        json["device_index"] = *context.deviceIndex;
    }
    if (context.interleaveSeed) {
        json["interleave_seed"] = *context.interleaveSeed;
    }
    Json ends = Json::array();
    for (const speedtest::RunResult &run : runs) {
        ends.push_back(RunEndName(run.end));
    }
    json["run_ends"] = ends;
    return json;
}

Json IterationJson(const Entry &entry) {
    const speedtest::TestResult &test = *entry.test;
    const std::string &name = entry.name;
    const EntryFigures figures = FiguresOf(test);
    Json json;
    json["name"] = name;
    json["family_index"] = speedtest::IndexOf(test.id);
    json["per_family_instance_index"] = entry.familyInstance;
    json["run_name"] = name;
    json["run_type"] = "iteration";
    json["repetitions"] = entry.repetitions;
    json["repetition_index"] = entry.repetitionIndex;
    json["threads"] = 1;
    json["iterations"] = test.loopCount;
    json["real_time"] = figures.realTime;
    if (figures.cpuTime) {
        json["cpu_time"] = *figures.cpuTime;
    }
    json["time_unit"] = "us";
    json["errors"] = test.errors;
    if (figures.perCall) {
        json["min"] = figures.perCall->minMs;
        json["median"] = figures.perCall->medianMs;
        json["p99"] = figures.perCall->p99Ms;
        json["max"] = figures.perCall->maxMs;
    }
    return json;
}

struct Aggregate {
    std::string_view name;
    std::string_view unit;
    double (*statistic)(const std::vector<double> &);
};

constexpr Aggregate kAggregates[] = {
    {"mean", "time", Mean},
    {"median", "time", Median<double>},
    {"stddev", "time", StandardDeviation},
    {"cv", "percentage", CoefficientOfVariation},
};

// The aggregates of one test over its runs, as Google Benchmark writes
// them for repetitions: cv is a fraction, marked as a percentage.
void AppendAggregates(Json &benchmarks, const Entry &last,
                      const std::vector<const speedtest::TestResult *> &tests) {
    const std::string &name = last.name;
    std::vector<double> realTimes;
    std::vector<double> cpuTimes;
    for (const speedtest::TestResult *test : tests) {
        const EntryFigures figures = FiguresOf(*test);
        realTimes.push_back(figures.realTime);
        if (figures.cpuTime) {
            cpuTimes.push_back(*figures.cpuTime);
        }
    }
    const bool haveCpuTimes = cpuTimes.size() == realTimes.size();
    for (const Aggregate &aggregate : kAggregates) {
        Json json;
        json["name"] = name + "_" + std::string(aggregate.name);
        json["family_index"] = speedtest::IndexOf(tests.front()->id);
        json["per_family_instance_index"] = last.familyInstance;
        json["run_name"] = name;
        json["run_type"] = "aggregate";
        json["repetitions"] = tests.size();
        json["threads"] = 1;
        json["aggregate_name"] = aggregate.name;
        json["aggregate_unit"] = aggregate.unit;
        json["iterations"] = tests.size();
        json["real_time"] = aggregate.statistic(realTimes);
        if (haveCpuTimes) {
            json["cpu_time"] = aggregate.statistic(cpuTimes);
        }
        json["time_unit"] = "us";
        benchmarks.push_back(json);
    }
}

// The name of a test's results in one run: the test's, and with two
// libraries the side of the run's library after a slash, so that each
// side's results form a family of their own.
std::string EntryName(const RunContext &context, std::size_t run, speedtest::TSpeedTestId id) {
    std::string name(speedtest::SpeedTestName(id));
    if (run < context.runSides.size()) {
        name += "/" + context.runSides[run];
    }
    return name;
}

// Every test's results, in run order.
std::vector<Entry> EntriesOf(const RunContext &context,
                             const std::vector<speedtest::RunResult> &runs) {
    std::map<std::string, std::size_t> finished;
    std::vector<Entry> entries;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        for (const speedtest::TestResult &test : runs[run].tests) {
            std::string name = EntryName(context, run, test.id);
            const std::size_t index = finished[name]++;
            const bool sideB = run < context.runSides.size() && context.runSides[run] == "B";
            entries.push_back({&test, std::move(name), sideB ? 1U : 0U, index, 0});
        }
    }
    for (Entry &entry : entries) {
        entry.repetitions = finished[entry.name];
    }
    return entries;
}

// Standard output sums the runs up only when every run completed; the
// exports follow it.
bool AllCompleted(const std::vector<speedtest::RunResult> &runs) {
    return std::all_of(runs.begin(), runs.end(), [](const speedtest::RunResult &run) {
        return run.end == speedtest::RunEnd::completed;
    });
}

// A number as the JSON export writes it: the shortest text that reads back
// the same double, with a full stop whatever the locale.
std::string NumberText(double value) {
    return Json(value).dump();
}

template <typename Integer> std::string IntegerText(Integer value) {
    return std::to_string(value);
}

} // namespace

std::string JsonExport(const RunContext &context, const std::vector<speedtest::RunResult> &runs) {
    const std::vector<Entry> entries = EntriesOf(context, runs);
    std::map<std::string_view, std::vector<const speedtest::TestResult *>> byName;
    for (const Entry &entry : entries) {
        byName[entry.name].push_back(entry.test);
    }
    const bool summedUp = AllCompleted(runs);
    Json benchmarks = Json::array();
    for (const Entry &entry : entries) {
        benchmarks.push_back(IterationJson(entry));
        // A test's aggregates follow its last run, as in an interleaved
        // Google Benchmark run.
        const auto &ofName = byName[entry.name];
        if (summedUp && ofName.size() >= 2 && ofName.back() == entry.test) {
            AppendAggregates(benchmarks, entry, ofName);
        }
    }
    Json json;
    json["context"] = ContextJson(context, runs);
    json["benchmarks"] = benchmarks;
    // Text from the machine (paths, host name) may hold bytes that are not
    // UTF-8; they are written as U+FFFD rather than failing the export.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string CsvExport(const RunContext &context, const std::vector<speedtest::RunResult> &runs) {
    constexpr std::string_view kLineEnd = "\r\n";
    std::string csv = "name,run_name,run_type,repetitions,repetition_index,iterations,real_time,"
                      "cpu_time,time_unit,errors,min,median,p99,max";
    csv += kLineEnd;
    for (const Entry &entry : EntriesOf(context, runs)) {
        const speedtest::TestResult &test = *entry.test;
        const EntryFigures figures = FiguresOf(test);
        const std::string &name = entry.name;
        std::vector<std::string> fields = {name,
                                           name,
                                           "iteration",
                                           IntegerText(entry.repetitions),
                                           IntegerText(entry.repetitionIndex),
                                           IntegerText(test.loopCount),
                                           NumberText(figures.realTime),
                                           figures.cpuTime ? NumberText(*figures.cpuTime) : "",
                                           "us",
                                           IntegerText(test.errors)};
        for (const double value :
             figures.perCall
                 ? std::vector<double>{figures.perCall->minMs, figures.perCall->medianMs,
                                       figures.perCall->p99Ms, figures.perCall->maxMs}
                 : std::vector<double>{}) {
            fields.push_back(NumberText(value));
        }
        fields.resize(14);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            csv += (i == 0 ? "" : ",") + CsvField(fields[i]);
        }
        csv += kLineEnd;
    }
    return csv;
}

} // namespace report
