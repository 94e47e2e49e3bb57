#include "report/outputs.h"

#include "report/machine.h"
#include "report/plot.h"
#include "report/write_file.h"

#include <cctype>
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

bool IsStandardOutput(const fs::path &path) {
    return path == kStandardOutputName;
}

// Where writing `path` ends up, as a path without links: its last part's
// links followed (a link to nothing: its target), then the folders'.
fs::path Destination(const fs::path &path) {
    std::error_code error;
    fs::path followed = path;
    try {
        followed = FollowLinks(path);
    } catch (const WriteError &) {
        // a loop: the path itself
    }
    const fs::path canonical = fs::weakly_canonical(fs::absolute(followed, error), error);
    return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

// Whether two names lead to one file: the same place once links are
// followed, or, where both exist, the same file (hard links). "-" is what
// standard output is.
bool NameTheSameFile(const fs::path &a, const fs::path &b) {
    std::error_code error;
    if (fs::is_character_file(a, error) || fs::is_character_file(b, error)) {
        return false; // a terminal or /dev/null takes one file after another
    }
    if (IsStandardOutput(a) || IsStandardOutput(b)) {
        const fs::path &other = IsStandardOutput(a) ? b : a;
        // "-" and a name for what standard output is (/dev/stdout).
        return IsStandardOutput(other) || AreTheSameFile(other, "/dev/stdout");
    }
    return Destination(a) == Destination(b) || AreTheSameFile(a, b);
}

// Which standard stream the regular file at `path` receives, if any: a
// run that replaced it would throw away what the stream wrote there.
std::optional<std::string> StandardStreamWritingTo(const fs::path &path) {
#ifdef _WIN32
    (void)path;
#else
    std::error_code error;
    if (!IsStandardOutput(path) && fs::is_regular_file(path, error)) {
        if (AreTheSameFile(path, "/dev/stdout")) {
            return "standard output";
        }
        if (AreTheSameFile(path, "/dev/stderr")) {
            return "standard error";
        }
    }
#endif
    return std::nullopt;
}

bool IsOnlyAnExtension(const fs::path &path) {
    std::string name = path.filename().string();
    for (char &c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == ".svg" || name == ".png";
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
        if (IsStandardOutput(path)) {
            return "--plot cannot go to standard output: the picture's format comes from the "
                   "file name's ending (.svg or .png)";
        }
        if (IsOnlyAnExtension(path)) {
            return "--plot file " + Quoted(path) + " needs a name before " +
                   path.filename().string();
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
    for (const auto &[name, path] : outputs) {
        if (!*path || IsStandardOutput(**path)) {
            continue;
        }
        if (const auto problem = ProblemWriting(**path)) {
            return std::string(name) + " file " + Quoted(**path) + " " + *problem;
        }
        if (const auto stream = StandardStreamWritingTo(**path)) {
            return std::string(name) + " file " + Quoted(**path) + " is where " + *stream +
                   " goes; give '-' to write it to standard output instead";
        }
    }
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const auto &[name, path] = outputs[i];
        if (!*path) {
            continue;
        }
        if (options.compare && NameTheSameFile(**path, *options.compare)) {
            return std::string(name) + " file " + Quoted(**path) + " is the --compare baseline " +
                   Quoted(*options.compare) + ": the run would replace what it compares with";
        }
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            const auto &[otherName, otherPath] = outputs[j];
            if (*otherPath && NameTheSameFile(**path, **otherPath)) {
                return IsStandardOutput(**path) || IsStandardOutput(**otherPath)
                           ? std::string(name) + " and " + otherName +
                                 " both go to standard output ('-'); only one output can"
                           : std::string(name) + " and " + otherName + " name the same file " +
                                 Quoted(**path) +
                                 (**path == **otherPath ? "" : " (as " + Quoted(**otherPath) + ")");
            }
        }
    }
    return std::nullopt;
}

bool AnyToStandardOutput(const OutputOptions &options) {
    for (const auto *path : {&options.exportJson, &options.exportCsv, &options.plot}) {
        if (*path && IsStandardOutput(**path)) {
            return true;
        }
    }
    return false;
}

std::string OutputOptionsHelp() {
    static_assert(kMaxBaselineBytes == std::uintmax_t{256} * 1024 * 1024,
                  "--help states the cap of --compare");
    std::string help =
        "Results as files (written after the run, each created or replaced whole):\n"
        "  FILE '-' is standard output, which then carries that file alone: the run's\n"
        "  lines and the comparison go to standard error (one output at most). A file\n"
        "  replaced keeps its mode; a link is followed and kept; a device or FIFO is\n"
        "  written into. Checked before the run (status 2): a missing folder, a file\n"
        "  or folder that may not be written, an output that is the baseline or\n"
        "  another output. When no test finished, no file is written.\n"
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
    help += "  --plot FILE              a picture of each test's per-call times (with\n"
            "                           --per-call) or per-run averages, .svg or .png\n";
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
            if (IsStandardOutput(*path)) {
                WriteToStandardOutput(makeContents());
            } else {
                WriteOutputFile(*path, makeContents());
            }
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
