#include "exports/export.h"

#include "exports/setting_words.h"
#include "platform/paths.h"
#include "speedtest/catalogue.h"
#include "statistics/statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace exports {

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

// One test's figures in one run, with where they stand among the test's
// runs.
struct Entry {
    const results::TestResults *test;
    const results::TestRun *run;
    std::size_t repetitionIndex; // which of the test's runs

    std::size_t Repetitions() const { return test->runs.size(); }
    // Its place in the test's family: 0, or 1 for side B's results.
    std::size_t FamilyInstance() const { return test->side == "B" ? 1 : 0; }
};

// A test's figures as an export writes them: times in microseconds.
struct EntryFigures {
    double realTimeUs;
    std::optional<double> cpuTimeUs;
    // Each of speedtest::kPerCallFigures, with per-call timing.
    std::vector<double> perCallUs;
};

EntryFigures FiguresOf(const results::TestRun &test) {
    EntryFigures figures{static_cast<double>(test.averageMs * 1000.0L), std::nullopt, {}};
    if (test.cpuMsPerPass) {
        figures.cpuTimeUs = *test.cpuMsPerPass * kMicrosecondsPerMs;
    }
    if (const auto &perCall = test.perCall) {
        for (const speedtest::PerCallFigure &figure : speedtest::kPerCallFigures) {
            figures.perCallUs.push_back(*perCall.*figure.ms * kMicrosecondsPerMs);
        }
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

// The machine's state as the runs had it; what the system does not expose
// is left out (load and governors on Windows, the timer's resolution on
// Linux).
Json MachineJson(const platform::MachineState &machine) {
    Json json;
    json["processor_count"] = machine.processorCount;
    json["processors"] = machine.processors;
    json["pinned"] = machine.Pinned();
    json["scheduling"] = machine.scheduling;
    json["priority"] = machine.priority;
    json["memory_locked"] = machine.memoryLocked;
    Json scaling = Json::array();
    for (const platform::FrequencyScaling &each : machine.scaling) {
        scaling.push_back({{"processor", each.processor},
                           {"governor", each.governor},
                           {"min_khz", each.minimumKHz},
                           {"max_khz", each.maximumKHz},
                           {"hardware_max_khz", each.hardwareMaximumKHz},
                           {"fixed_at_max", each.FixedAtMaximum()}});
    }
    json["frequency_scaling"] = scaling;
    if (machine.loadAverage) {
        json["load_average"] = *machine.loadAverage;
    }
    json["counter_frequency"] = machine.counterFrequency;
    if (const auto &timer = machine.timerResolution) {
        json["timer_resolution_ms"] = {{"current", timer->currentMs},
                                       {"finest", timer->finestMs},
                                       {"coarsest", timer->coarsestMs}};
    }
    return json;
}

// The context but for how each run ended, which JsonStream writes a run at
// a time after it.
Json ContextJson(const RunContext &context) {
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
        // Most readers take a JSON number as a double, whose 53 bits give
        // back another seed above 2^53 (nearly every random one); as text
        // it reads back exactly, for --seed.
        json["interleave_seed_text"] = std::to_string(*context.interleaveSeed);
    }
    if (context.machine) {
        json["machine"] = MachineJson(*context.machine);
    }
    return json;
}

Json IterationJson(const Entry &entry) {
    const results::TestRun &test = *entry.run;
    const std::string name = entry.test->Name();
    const EntryFigures figures = FiguresOf(test);
    Json json;
    json["name"] = name;
    json["family_index"] = speedtest::IndexOf(entry.test->id);
    json["per_family_instance_index"] = entry.FamilyInstance();
    json["run_name"] = name;
    json["run_type"] = "iteration";
    json["repetitions"] = entry.Repetitions();
    json["repetition_index"] = entry.repetitionIndex;
    json["threads"] = 1;
    json["iterations"] = test.loopCount;
    json["real_time"] = figures.realTimeUs;
    if (figures.cpuTimeUs) {
        json["cpu_time"] = *figures.cpuTimeUs;
    }
    json["time_unit"] = "us";
    json["errors"] = test.errors;
    for (std::size_t i = 0; i < figures.perCallUs.size(); ++i) {
        json[std::string(speedtest::kPerCallFigures[i].name)] = figures.perCallUs[i];
    }
    return json;
}

struct Aggregate {
    std::string_view name;
    std::string_view unit;
    double (*statistic)(const std::vector<double> &);
};

constexpr Aggregate kAggregates[] = {
    {"mean", "time", statistics::Mean},
    {"median", "time", statistics::Median<double>},
    {"stddev", "time", statistics::StandardDeviation},
    {"cv", "percentage", statistics::CoefficientOfVariation},
};

// The aggregates of one test over its runs, as Google Benchmark writes
// them for repetitions: cv is a fraction, marked as a percentage.
std::vector<Json> AggregatesJson(const results::TestResults &test) {
    std::vector<double> realTimes;
    std::vector<double> cpuTimes; // of the runs that had processor time
    for (const results::TestRun &run : test.runs) {
        const EntryFigures figures = FiguresOf(run);
        realTimes.push_back(figures.realTimeUs);
        if (figures.cpuTimeUs) {
            cpuTimes.push_back(*figures.cpuTimeUs);
        }
    }
    const std::string name = test.Name();
    const bool haveCpuTimes = cpuTimes.size() == realTimes.size();
    std::vector<Json> aggregates;
    for (const Aggregate &aggregate : kAggregates) {
        Json json;
        json["name"] = name + "_" + std::string(aggregate.name);
        json["family_index"] = speedtest::IndexOf(test.id);
        json["per_family_instance_index"] = test.side == "B" ? 1 : 0;
        json["run_name"] = name;
        json["run_type"] = "aggregate";
        json["repetitions"] = realTimes.size();
        json["threads"] = 1;
        json["aggregate_name"] = aggregate.name;
        json["aggregate_unit"] = aggregate.unit;
        json["iterations"] = realTimes.size();
        json["real_time"] = aggregate.statistic(realTimes);
        if (haveCpuTimes) {
            json["cpu_time"] = aggregate.statistic(cpuTimes);
        }
        json["time_unit"] = "us";
        aggregates.push_back(std::move(json));
    }
    return aggregates;
}

// Calls `visit` with every test's figures of every run, in run order.
template <typename Visit> void ForEachEntry(const results::Results &results, Visit visit) {
    for (const results::RunRecord &run : results.Runs()) {
        for (const results::TestOfRun &where : run.tests) {
            visit(Entry{&results.Tests()[where.test], &results.RunOf(where), where.run});
        }
    }
}

// Text for an ExportSink, passed on in pieces of about kPieceBytes rather
// than a write per field.
class PieceBuffer {
public:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

    explicit PieceBuffer(const ExportSink &sink) : sink_(sink) { piece_.reserve(kPieceBytes); }
    void Add(std::string_view text) {
        piece_ += text;
        if (piece_.size() >= kPieceBytes) {
            Flush();
        }
    }
    void Flush() {
        if (!piece_.empty()) {
            sink_(piece_);
            piece_.clear();
        }
    }

private:
    const ExportSink &sink_;
    std::string piece_;
};

// Writes one JSON document a value at a time in the layout of nlohmann's
// dump(2) of the whole tree, byte for byte: members and elements on lines
// of their own, indented by two spaces a level, "[]" and "{}" when empty.
// A value given whole is dumped alone and indented to its place; its
// strings hold no line break (dump escapes them), so every line break in
// it starts a line to indent.
class JsonStream {
public:
    explicit JsonStream(const ExportSink &sink) : out_(sink) {}

    // These write a value where the stream stands: the document, the next
    // element of an array, or the value of the member just named.
    void BeginObject() { Begin('{', false); }
    void BeginArray() { Begin('[', true); }
    void Value(const Json &value) {
        BeforeValue();
        const std::string text = Dump(value);
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
            out_.Add(std::string_view(text).substr(start, lineEnd - start));
            if (lineEnd < text.size()) {
                out_.Add("\n");
                Indent(levels_.size());
            }
            start = lineEnd + 1;
        }
    }

    // A member of the object being written; its value comes next.
    void Key(std::string_view key) {
        NextLine();
        out_.Add(Dump(Json(key)));
        out_.Add(": ");
    }

    void End() {
        const Level level = levels_.back();
        levels_.pop_back();
        if (level.members > 0) {
            out_.Add("\n");
            Indent(levels_.size());
        }
        out_.Add(level.array ? "]" : "}");
    }

    // After the document: its line end, and the last piece passed on.
    void Finish() {
        out_.Add("\n");
        out_.Flush();
    }

private:
    struct Level {
        bool array;
        std::size_t members;
    };

    // Text from the machine (paths, host name) may hold bytes that are not
    // UTF-8; they are written as U+FFFD rather than failing the export.
    static std::string Dump(const Json &value) {
        return value.dump(2, ' ', false, Json::error_handler_t::replace);
    }

    void Begin(char bracket, bool array) {
        BeforeValue();
        out_.Add(std::string_view(&bracket, 1));
        levels_.push_back({array, 0});
    }
    // An element takes a line of its own; a member's value follows its key.
    void BeforeValue() {
        if (!levels_.empty() && levels_.back().array) {
            NextLine();
        }
    }
    void NextLine() {
        out_.Add(levels_.back().members++ > 0 ? ",\n" : "\n");
        Indent(levels_.size());
    }
    void Indent(std::size_t level) {
        static constexpr std::string_view kSpaces = "        ";
        for (std::size_t spaces = 2 * level; spaces > 0;) {
            const std::size_t now = std::min(spaces, kSpaces.size());
            out_.Add(kSpaces.substr(0, now));
            spaces -= now;
        }
    }

    PieceBuffer out_;
    std::vector<Level> levels_;
};

// A number as the JSON export writes it: the shortest text that reads back
// the same double, with a full stop whatever the locale.
std::string NumberText(double value) {
    return Json(value).dump();
}

template <typename Integer> std::string IntegerText(Integer value) {
    return std::to_string(value);
}

} // namespace

void WriteJsonExport(const RunContext &context, const results::Results &results,
                     const ExportSink &sink) {
    JsonStream out(sink);
    out.BeginObject();
    out.Key("context");
    out.BeginObject();
    const Json contextJson = ContextJson(context);
    for (const auto &[key, value] : contextJson.items()) {
        out.Key(key);
        out.Value(value);
    }
    out.Key("run_ends");
    out.BeginArray();
    for (const results::RunRecord &run : results.Runs()) {
        out.Value(RunEndName(run.end));
    }
    out.End();
    out.End();

    out.Key("benchmarks");
    out.BeginArray();
    // Standard output sums the runs up only when every run completed; the
    // export follows it.
    const bool summedUp = results.AllCompleted();
    ForEachEntry(results, [&](const Entry &entry) {
        out.Value(IterationJson(entry));
        // A test's aggregates follow its last run, as in an interleaved
        // Google Benchmark run.
        if (summedUp && entry.Repetitions() >= 2 &&
            entry.repetitionIndex + 1 == entry.Repetitions()) {
            for (const Json &aggregate : AggregatesJson(*entry.test)) {
                out.Value(aggregate);
            }
        }
    });
    out.End();
    out.End();
    out.Finish();
}

std::string JsonExport(const RunContext &context, const results::Results &results) {
    std::string text;
    WriteJsonExport(context, results, [&](std::string_view piece) { text += piece; });
    return text;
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

void WriteCsvExport(const results::Results &results, const ExportSink &sink) {
    constexpr std::string_view kLineEnd = "\r\n";
    PieceBuffer out(sink);
    out.Add("name,run_name,run_type,repetitions,repetition_index,iterations,real_time,"
            "cpu_time,time_unit,errors");
    for (const speedtest::PerCallFigure &figure : speedtest::kPerCallFigures) {
        out.Add(",");
        out.Add(figure.name);
    }
    out.Add(kLineEnd);
    ForEachEntry(results, [&](const Entry &entry) {
        const results::TestRun &test = *entry.run;
        const EntryFigures figures = FiguresOf(test);
        const std::string name = entry.test->Name();
        std::vector<std::string> fields = {name,
                                           name,
                                           "iteration",
                                           IntegerText(entry.Repetitions()),
                                           IntegerText(entry.repetitionIndex),
                                           IntegerText(test.loopCount),
                                           NumberText(figures.realTimeUs),
                                           figures.cpuTimeUs ? NumberText(*figures.cpuTimeUs) : "",
                                           "us",
                                           IntegerText(test.errors)};
        // Empty per-call fields without per-call timing: every row as wide
        // as the header.
        for (std::size_t i = 0; i < std::size(speedtest::kPerCallFigures); ++i) {
            fields.push_back(i < figures.perCallUs.size() ? NumberText(figures.perCallUs[i]) : "");
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                out.Add(",");
            }
            out.Add(CsvField(fields[i]));
        }
        out.Add(kLineEnd);
    });
    out.Flush();
}

std::string CsvExport(const results::Results &results) {
    std::string text;
    WriteCsvExport(results, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace exports
