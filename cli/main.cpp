// ostrel-speedtest-cli: one run, as the window's "Speed Test USB" button
// performs it, with the result lines on standard output.
#include "cli/options.h"
#include "cli/output.h"
#include "cli/run_order.h"
#include "cli/summary.h"
#include "device/library.h"
#include "platform/decimal_separator.h"
#include "platform/interruption.h"
#include "platform/paths.h"
#include "platform/quoted.h"
#include "platform/terminal.h"
#include "report/calls_file.h"
#include "report/machine.h"
#include "report/pass_timeline.h"
#include "report/run_context.h"
#include "report/stall_finder.h"
#include "report/timeline.h"
#include "report/write_file.h"
#include "speedtest/error_report.h"
#include "speedtest/run.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view kProgram = "ostrel-speedtest-cli";

// The exit statuses, as --help and the README give them.
enum ExitStatus {
    kCompleted = 0,
    kError = 1,
    kUsageError = 2,
    kEndedEarly = 3,
    kSlower = 4,
    kNoDeviceLibrary = 6,
};

int UsageError(const std::string &message) {
    cli::WriteError(std::string(kProgram) + ": " + message);
    cli::WriteError("Try '" + std::string(kProgram) + " --help' for more information.");
    return kUsageError;
}

int OutputError(const cli::OutputError &error) {
    cli::WriteError(std::string(kProgram) + ": cannot write to standard output: " + error.what());
    return kError;
}

// A run's lines that could not all be written: said after the files.
int LinesError(const cli::LineStream &lines) {
    cli::WriteError(std::string(kProgram) + ": cannot write to " + std::string(lines.Name()) +
                    ": " + *lines.Failure());
    return kError;
}

// The error report's text on standard error.
int RunError(const std::exception &error) {
    cli::WriteError(speedtest::ErrorReportText(error.what()));
    return kError;
}

// Standard error shows which test runs when it is a terminal. The simulated
// device's trace (KORVAN_SIM_TRACE=1) writes there too, so the progress
// then takes lines of its own instead of a text that the next line of
// results replaces.
cli::Progress ProgressOnStandardError() {
    if (!platform::StandardErrorIsTerminal()) {
        return cli::Progress::none;
    }
    const char *trace = std::getenv("KORVAN_SIM_TRACE");
    return trace != nullptr && std::string_view(trace) == "1" ? cli::Progress::lines
                                                              : cli::Progress::transient;
}

// The runs' figures are the loaded library's: one that is not the library
// installed with the program (LD_LIBRARY_PATH, a copy beside the program)
// is said once, before the runs, so that no one reads its figures as the
// simulator's.
void SayWhenNotTheInstalledLibrary(const std::vector<report::LibraryUsed> &libraries) {
    for (const report::LibraryUsed &library : libraries) {
        const std::filesystem::path &file = library.identity.path;
        if (!file.empty() && !report::IsShippedDeviceLibrary(file)) {
            cli::WriteError(std::string(kProgram) + ": running on the device library " +
                            platform::Quoted(platform::PathText(file)) +
                            (library.side.empty() ? "" : " (" + library.side + ")") +
                            ", not the one installed with this program");
        }
    }
}

// One run as the window's button performs it, with what the options add.
// Throws what the run throws.
speedtest::RunResult RunOnce(const speedtest::TRunSettings &settings,
                             const speedtest::RunOptions &runOptions,
                             cli::StandardOutputSink &sink) {
    try {
        // No window events to let through.
        speedtest::RunResult result = speedtest::PerformRun(
            settings, sink, [] {}, runOptions);
        sink.ClearProgress();
        return result;
    } catch (...) {
        sink.ClearProgress();
        throw;
    }
}

// After the runs' lines: the files asked for and the comparison with the
// baseline, and the exit status they lead to. Lines that could not be
// written or a file not written make it 1; a test slower than
// --fail-if-slower allows makes it 4, but only where the runs would give 0.
int FinishOutputs(const cli::Options &options, const std::optional<report::Baseline> &baseline,
                  const report::RunDescription &description, const results::Results &results,
                  const report::TimelineRecorder &timeline, std::optional<report::CallsFile> &calls,
                  cli::LineStream &lines, int status, std::string_view executable) {
    const report::RunContext context = report::ContextOfThisRun(description, executable);
    report::OutputsDone done = report::WriteOutputs(options.outputs, baseline, context, results,
                                                    &timeline, platform::UserDecimalSeparator());
    if (calls) {
        if (auto error = calls->Commit()) {
            done.errors.push_back(std::move(*error));
        }
    }
    try {
        lines.Write(done.comparisonText);
    } catch (const cli::OutputError &) {
        // said just below
    }
    if (lines.Failure()) {
        status = LinesError(lines);
    }
    for (const std::string &error : done.errors) {
        cli::WriteError(std::string(kProgram) + ": " + error);
    }
    if (status != kCompleted || !done.errors.empty()) {
        return done.errors.empty() ? status : kError;
    }
    if (!done.slowerText.empty()) {
        cli::WriteError(std::string(kProgram) + ": " + done.slowerText);
        return kSlower;
    }
    return kCompleted;
}

// A problem of the device library, one line at a time, as the loader wrote
// it: its file and folder names are escaped already.
int LibraryProblem(const std::string &problem) {
    for (std::size_t start = 0; start < problem.size();) {
        const std::size_t end = std::min(problem.find('\n', start), problem.size());
        cli::WriteEscapedError(std::string_view(problem).substr(start, end - start));
        start = end + 1;
    }
    return kNoDeviceLibrary;
}

// A library file the user named, as the loader takes a path: a relative
// one from the current folder, never searched for.
std::string LibraryPath(const std::string &given) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(given), error);
    return error ? given : platform::PathText(path);
}

// The device libraries of the runs, loaded and checked: the one searched
// for or named by --library (A), and with --against the other (B). The
// first is in use. A problem is the text for the user.
std::variant<std::vector<device::DeviceLibrary>, std::string>
LoadLibraries(const cli::Options &options) {
    std::vector<std::string> files = {options.library ? LibraryPath(*options.library)
                                                      : std::string(device::kLibraryFile)};
    if (options.against) {
        files.push_back(LibraryPath(*options.against));
    }
    std::vector<device::DeviceLibrary> libraries;
    for (const std::string &file : files) {
        auto opened = device::OpenDeviceLibrary(file);
        if (auto *problem = std::get_if<std::string>(&opened)) {
            return std::move(*problem);
        }
        libraries.push_back(std::get<device::DeviceLibrary>(std::move(opened)));
    }
    device::UseDeviceLibrary(libraries.front());
    return libraries;
}

// Each library's identity and settings file, read as it was loaded.
std::vector<report::LibraryUsed>
LibrariesAsLoaded(const cli::Options &options,
                  const std::vector<device::DeviceLibrary> &libraries) {
    std::vector<report::LibraryUsed> used;
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        const std::string side =
            options.against ? std::string(cli::SideName(static_cast<cli::LibrarySide>(index))) : "";
        used.push_back(report::LibraryAsLoaded(side, libraries[index].File()));
    }
    return used;
}

// B that is A's own file (a link, a copy by another name is not) is loaded
// once: the runs would compare the library with itself.
void SayWhenAgainstItself(const std::vector<report::LibraryUsed> &libraries) {
    if (libraries.size() == 2 &&
        report::AreTheSameFile(libraries[0].identity.path, libraries[1].identity.path)) {
        cli::WriteError(std::string(kProgram) + ": --against " +
                        platform::Quoted(platform::PathText(libraries[1].identity.path)) +
                        " is the same file as the library A: the runs compare it with itself");
    }
}

// A library file replaced or written during the runs: its figures are of
// the file as loaded, which the exports name.
void SayWhenChangedDuringTheRuns(const std::vector<report::LibraryUsed> &libraries) {
    for (const report::LibraryUsed &library : libraries) {
        if (report::ChangedSinceLoaded(library)) {
            cli::WriteError(std::string(kProgram) + ": the device library " +
                            platform::Quoted(platform::PathText(library.identity.path)) +
                            (library.side.empty() ? "" : " (" + library.side + ")") +
                            " changed during the runs; the exports name the file as it was loaded");
        }
    }
}

std::string LibraryText(const device::DeviceLibrary &library) {
    return platform::PathText(library.File().lexically_normal());
}

// After the runs and their lines: the outputs asked for, if any, and the
// exit status they lead to.
int FinishRuns(const cli::Options &options, const std::optional<report::Baseline> &baseline,
               const report::RunDescription &description, const results::Results &results,
               const report::TimelineRecorder &timeline, std::optional<report::CallsFile> &calls,
               cli::LineStream &lines, int status, std::string_view executable) {
    const report::OutputOptions &outputs = options.outputs;
    if (!outputs.Any()) {
        return lines.Failure() ? LinesError(lines) : status;
    }
    // Runs in which no test finished have nothing to report: the files
    // stay as they were, a good export is not replaced by an empty one.
    if (!results.AnyTestFinished()) {
        if (calls) {
            calls->Abandon();
        }
        if (outputs.AnyFile()) {
            cli::WriteError(std::string(kProgram) +
                            ": no test finished, so no file was written or replaced");
        }
        return lines.Failure() ? LinesError(lines) : status;
    }
    return FinishOutputs(options, baseline, description, results, timeline, calls, lines, status,
                         executable);
}

int Run(const cli::Options &options, std::string_view executable) {
    // Before anything is written: a missing or incompatible library must
    // not end a run half-way.
    auto loaded = LoadLibraries(options);
    if (const auto *problem = std::get_if<std::string>(&loaded)) {
        return LibraryProblem(*problem);
    }
    const std::vector<device::DeviceLibrary> &libraries =
        std::get<std::vector<device::DeviceLibrary>>(loaded);
    std::vector<report::LibraryUsed> used = LibrariesAsLoaded(options, libraries);
    if (const auto problem = report::CheckOutputsSpareInputs(options.outputs, used)) {
        return UsageError(cli::MessageOf(*problem));
    }
    SayWhenNotTheInstalledLibrary(used);
    SayWhenAgainstItself(used);
    speedtest::TRunSettings settings;
    try {
        settings = cli::SettingsFrom(options);
    } catch (const std::exception &error) {
        return RunError(error);
    }
    // A bad baseline is known before the runs take their time.
    std::optional<report::Baseline> baseline;
    if (options.outputs.compare) {
        try {
            baseline = report::ReadBaseline(*options.outputs.compare);
        } catch (const report::BaselineError &error) {
            return UsageError(error.what());
        }
    }
    speedtest::RunOptions runOptions = cli::RunOptionsFrom(options);
    // With per-call times, each test's passes are placed on the one time
    // line as it finishes: its rows added to the calls file, its slow calls
    // kept for the lines on slow calls at a steady interval after the runs,
    // and for --plot-timeline its calls, thinned (never all passes at once).
    report::PassTimeline passTimeline;
    report::StallFinder stalls;
    report::TimelineRecorder timeline;
    // Opened before the runs, which add each test's rows as it finishes.
    std::optional<report::CallsFile> calls;
    if (options.outputs.exportCalls) {
        calls.emplace(*options.outputs.exportCalls, options.against
                                                        ? report::CallsColumns::withSide
                                                        : report::CallsColumns::withoutSide);
    }
    unsigned runNumber = 1;
    std::string_view runSideName; // "A" or "B" with --against
    if (options.perCall) {
        runOptions.afterTest = [&](const speedtest::TestResult &test) {
            const report::PlacedPasses placed = passTimeline.Place(runNumber, test, runSideName);
            stalls.Add(placed);
            if (options.outputs.plotTimeline) {
                timeline.Add(placed);
            }
            if (calls) {
                calls->Add(placed);
            }
        };
    }
    const auto testCount = static_cast<std::size_t>(
        std::count(settings.Enabled.begin(), settings.Enabled.end(), true));
    const cli::Progress progress = ProgressOnStandardError();
    // With a file on standard output, the lines make way for it. With files
    // to write, the run goes on when its lines cannot be written.
    const report::OutputOptions &outputs = options.outputs;
    cli::LineStream lines(report::AnyToStandardOutput(outputs) ? stderr : stdout,
                          outputs.AnyFile());

    // Every run's results, for what follows the runs.
    results::Results results;
    // Interleaved, each run takes the next of the seed's orders; the seed
    // is said first, so that any run can be had again.
    std::optional<std::uint64_t> seed;
    if (options.interleave) {
        seed = options.seed ? *options.seed : cli::RandomSeed();
        cli::WriteError(std::string(kProgram) + ": " + cli::SeedLine(*seed));
    }
    cli::ShuffledOrders orders(seed.value_or(0));
    report::RunDescription description{.settings = settings,
                                       .repeat = options.repeat,
                                       .warmup = options.warmupPasses,
                                       .perCall = options.perCall,
                                       .deviceIndex = options.device,
                                       .interleaveSeed = seed,
                                       .libraries = {}};
    description.libraries = std::move(used);
    // With --against: which tests B ran slower than --fail-if-slower allows.
    std::string slowerText;
    int status = kCompleted;
    try {
        for (std::size_t run = 1; run <= options.repeat; ++run) {
            if (seed) {
                runOptions.order = orders.Next(settings);
            }
            std::string side;
            if (options.against) {
                const cli::LibrarySide runSide = cli::SideOfRun(run);
                if (run > 1 && runSide != cli::SideOfRun(run - 1)) {
                    speedtest::CloseEveryDevice();
                    device::UseDeviceLibrary(libraries[cli::IndexOf(runSide)]);
                }
                runSideName = cli::SideName(runSide);
                side = runSideName;
            }
            const std::string runLabel = options.repeat == 1
                                             ? ""
                                             : "run " + std::to_string(run) + "/" +
                                                   std::to_string(options.repeat) +
                                                   (side.empty() ? "" : " " + side) + ", ";
            cli::StandardOutputSink sink(lines, progress, testCount, runLabel);
            runNumber = static_cast<unsigned>(run);
            speedtest::RunResult result = RunOnce(settings, runOptions, sink);
            const bool completed = result.end == speedtest::RunEnd::completed;
            const std::optional<std::string> earlyEnd =
                cli::EarlyEndLine(result, run, options.repeat);
            results.Add(std::move(result), side);
            if (!completed) {
                status = kEndedEarly; // no later run, no summary
                if (const auto &line = earlyEnd) {
                    cli::WriteError(std::string(kProgram) + ": " + *line);
                }
                break;
            }
        }
        if (status == kCompleted && options.against) {
            const report::Comparison comparison = cli::SidesCompared(results);
            lines.Write(cli::SidesText(comparison, LibraryText(libraries[0]),
                                       LibraryText(libraries[1]),
                                       platform::UserDecimalSeparator()));
            if (options.outputs.failIfSlowerPercent) {
                slowerText = report::SlowerText(comparison, *options.outputs.failIfSlowerPercent,
                                                "A", platform::UserDecimalSeparator());
            }
        } else if (status == kCompleted && results.Runs().size() >= 2) {
            std::string text;
            for (const std::string &line : cli::SummaryLines(results)) {
                text += line + "\n";
            }
            lines.Write(text);
        }
        if (status == kCompleted) {
            const std::string text =
                report::StallText(stalls.Patterns(), platform::UserDecimalSeparator());
            if (!text.empty()) {
                lines.Write(text);
            }
        }
    } catch (const cli::OutputError &) {
        return LinesError(lines);
    } catch (const std::exception &error) {
        status = RunError(error);
    }
    SayWhenChangedDuringTheRuns(description.libraries);
    status = FinishRuns(options, baseline, description, results, timeline, calls, lines, status,
                        executable);
    if (status == kCompleted && !slowerText.empty()) {
        cli::WriteError(std::string(kProgram) + ": B " + slowerText);
        return kSlower;
    }
    return status;
}

// --help, --version and --list: their text on standard output.
int Show(const std::string &text) {
    try {
        cli::WriteOutput(text);
    } catch (const cli::OutputError &error) {
        return OutputError(error);
    }
    return kCompleted;
}

// The program's work; `executable` is how it was started (argv[0]).
int Main(std::string_view executable, const std::vector<std::string_view> &arguments) {
    const auto parsed = cli::ParseOptions(arguments);
    if (const auto *error = std::get_if<cli::UsageError>(&parsed)) {
        return UsageError(error->message);
    }
    const cli::Options &options = std::get<cli::Options>(parsed);
    switch (options.action) {
    case cli::Action::help:
        return Show(cli::UsageText(kProgram));
    case cli::Action::version:
        return Show(std::string(kProgram) + " " + OSTREL_VERSION + "\n");
    case cli::Action::list:
        return Show(cli::TestListText());
    case cli::Action::run:
        break;
    }
    return Run(options, executable);
}

} // namespace

int main(int argc, char **argv) {
#ifdef SIGPIPE
    // A reader that went away is an output error like a full disk (EPIPE),
    // not the end of the process: the run's files are still written.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Ctrl-C, a job's timeout or a closed terminal removes the new files
    // being written (the old ones stay), then ends the process as it would.
    platform::RemoveFilesOnInterruption();
    try {
        return Main(argv[0], std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::exception &error) {
        // Running out of memory, in practice: said, where an escaping
        // exception would abort the program.
        cli::WriteError(std::string(kProgram) + ": " + error.what());
        return kError;
    }
}
