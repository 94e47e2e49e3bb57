#include "report/outputs.h"

#include "report/machine.h"
#include "report/plot.h"
#include "report/write_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>

namespace report {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

bool SameFile(const fs::path &a, const fs::path &b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

std::optional<double> PercentFrom(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool IsOutputOption(std::string_view name) {
    return name == "--export-json" || name == "--export-csv" || name == "--compare" ||
           name == "--plot" || name == "--fail-if-slower";
}

std::optional<std::string> SetOutputOption(OutputOptions &options, std::string_view name,
                                           std::string_view value) {
    if (value.empty()) {
        return "option " + std::string(name) + " needs a value";
    }
    if (name == "--fail-if-slower") {
        const auto percent = PercentFrom(value);
        if (!percent) {
            return "bad --fail-if-slower value '" + std::string(value) +
                   "' (a percentage, 0 or more, such as 5 or 2.5)";
        }
        options.failIfSlowerPercent = *percent;
        return std::nullopt;
    }
    const fs::path path{std::string(value)};
    if (name == "--export-json") {
        options.exportJson = path;
    } else if (name == "--export-csv") {
        options.exportCsv = path;
    } else if (name == "--compare") {
        options.compare = path;
    } else if (name == "--plot") {
        if (!PlotAvailable()) {
            return "--plot is not available in this build (it has no Qt to draw with)";
        }
        if (!PlotFormatOf(path)) {
            return "--plot file " + Quoted(path) + " must end in .svg or .png";
        }
        options.plot = path;
    }
    return std::nullopt;
}

std::optional<std::string> CheckOutputOptions(const OutputOptions &options) {
    if (options.failIfSlowerPercent && !options.compare) {
        return "--fail-if-slower needs --compare";
    }
    const std::pair<const char *, const std::optional<fs::path> *> outputs[] = {
        {"--export-json", &options.exportJson},
        {"--export-csv", &options.exportCsv},
        {"--plot", &options.plot},
    };
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const auto &[name, path] = outputs[i];
        if (!*path) {
            continue;
        }
        std::error_code error;
        if (fs::is_directory(**path, error)) {
            return std::string(name) + " file " + Quoted(**path) + " is a folder";
        }
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            const auto &[otherName, otherPath] = outputs[j];
            if (*otherPath && (fs::absolute(**path).lexically_normal() ==
                                   fs::absolute(**otherPath).lexically_normal() ||
                               SameFile(**path, **otherPath))) {
                return std::string(name) + " and " + otherName + " name the same file " +
                       Quoted(**path);
            }
        }
    }
    return std::nullopt;
}

std::string OutputOptionsHelp() {
    static_assert(kMaxBaselineBytes == std::uintmax_t{256} * 1024 * 1024,
                  "--help states the cap of --compare");
    std::string help =
        "Results as files (written after the run, each created or replaced whole):\n"
        "  --export-json FILE       the results in Google Benchmark's JSON layout\n"
        "                           (times in microseconds; with --repeat 2 or more, also\n"
        "                           mean, median, stddev and cv per test)\n"
        "  --export-csv FILE        one row per test per run, with a header row\n"
        "  --compare FILE           compare with a baseline written by --export-json (at\n"
        "                           most 256 MiB): per test the median of its runs, the\n"
        "                           change in percent and, with 2 or more runs on both\n"
        "                           sides, the p-value of a Mann-Whitney U test; tests only\n"
        "                           one side has are named\n"
        "  --fail-if-slower PCT     with --compare: exit status 4 when a test is slower\n"
        "                           than the baseline by more than PCT percent and p < 0.05;\n"
        "                           where the run counts cannot reach p < 0.05 (1 run on a\n"
        "                           side, 2 against up to 7, 3 against 3 or 4), on the\n"
        "                           change alone, which the comparison then says\n";
    if (PlotAvailable()) {
        help += "  --plot FILE              a picture of each test's per-call times (with\n"
                "                           --per-call) or per-run averages, .svg or .png\n";
    } else {
        help += "  --plot FILE              not available in this build (no Qt to draw with)\n";
    }
    return help;
}

RunContext ContextOfThisRun(const RunDescription &run, std::string_view executable) {
    RunContext context;
    context.date = LocalDateText();
    context.hostName = HostName();
    context.executable = std::string(executable);
    context.cpuCount = std::thread::hardware_concurrency();
#ifdef NDEBUG
    context.buildType = "release";
#else
    context.buildType = "debug";
#endif
    const auto library = LoadedDeviceLibrary();
    context.deviceLibrary = library ? library->string() : "";
    // The build says where the programs find the simulator they ship with.
    const fs::path shipped = ExecutableFile().parent_path() / OSTREL_SHIPPED_DEVICE_LIBRARY_DIR /
                             OSTREL_DEVICE_LIBRARY_NAME;
    if (library && SameFile(*library, shipped)) {
        context.simulatorSettings = EnvironmentWithPrefix("KORVAN_SIM_");
    }
    context.settings = run.settings;
    context.repeat = run.repeat;
    context.warmup = run.warmup;
    context.perCall = run.perCall;
    context.deviceIndex = run.deviceIndex;
    return context;
}

OutputsDone WriteOutputs(const OutputOptions &options, const std::optional<Baseline> &baseline,
                         const RunContext &context, const std::vector<speedtest::RunResult> &runs,
                         const PooledTimesOf &pooledTimesOf, std::string_view decimalSeparator) {
    OutputsDone done;
    const auto write = [&](const std::optional<fs::path> &path, auto makeContents) {
        if (!path) {
            return;
        }
        try {
            WriteFileAtomically(*path, makeContents());
        } catch (const WriteError &error) {
            done.errors.push_back(error.what());
        } catch (const std::exception &error) {
            done.errors.push_back("cannot write " + Quoted(*path) + ": " + error.what());
        }
    };
    write(options.exportJson, [&] { return JsonExport(context, runs); });
    write(options.exportCsv, [&] { return CsvExport(context, runs); });
    write(options.plot, [&] {
        return RenderPlot(PlotDataOf(context, runs, pooledTimesOf), *PlotFormatOf(*options.plot));
    });

    if (options.compare && baseline) {
        const Comparison comparison = Compare(*baseline, TimesOf(runs));
        done.comparisonText =
            ComparisonText(comparison, options.compare->string(), decimalSeparator);
        if (options.failIfSlowerPercent) {
            std::string names;
            for (const TestComparison *test :
                 SlowerThan(comparison, *options.failIfSlowerPercent)) {
                names += (names.empty() ? "" : ", ") + test->name + " (" +
                         ChangeText(test->changePercent, decimalSeparator) + ")";
            }
            if (!names.empty()) {
                char limit[32];
                std::snprintf(limit, sizeof limit, "%g", *options.failIfSlowerPercent);
                done.slowerText =
                    "slower than the baseline by more than " + std::string(limit) + "%: " + names;
            }
        }
    }
    return done;
}

} // namespace report
