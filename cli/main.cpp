// ostrel-speedtest-cli: one run, as the window's "Speed Test USB" button
// performs it, with the result lines on standard output.
#include "cli/libraries.h"
#include "cli/machine.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/outputs.h"
#include "cli/run_order.h"
#include "cli/summary.h"
#include "cli/test_listeners.h"
#include "device/simulator_settings_file.h"
#include "exports/run_context.h"
#include "platform/decimal_separator.h"
#include "platform/interruption.h"
#include "platform/terminal.h"
#include "results/results.h"
#include "speedtest/error_report.h"
#include "speedtest/run.h"
#include "timeline/stall_finder.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

using cli::kProgramName;
using cli::Say;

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
    Say(message);
    cli::WriteError("Try '" + std::string(kProgramName) + " --help' for more information.");
    return kUsageError;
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

// The error report's text on standard error.
void SayRunError(const std::exception &error) {
    cli::WriteError(speedtest::ErrorReportText(error.what()));
}

// Standard error shows which test runs when it is a terminal. The simulated
// device's trace writes there too, so the progress
// then takes lines of its own instead of a text that the next line of
// results replaces.
cli::Progress ProgressOnStandardError() {
    if (!platform::StandardErrorIsTerminal()) {
        return cli::Progress::none;
    }
    const char *trace = std::getenv(korvan_sim::kTraceVariable);
    return trace != nullptr && std::string_view(trace) == "1" ? cli::Progress::lines
                                                              : cli::Progress::transient;
}

// What the runs need that is known before the first: the settings, the
// baseline, and the checks of the outputs against the libraries. A problem
// is said, and the status returned.
struct Prepared {
    speedtest::TRunSettings settings;
    std::optional<comparison::Baseline> baseline;
};
std::variant<Prepared, int> Prepare(const cli::Options &options, const cli::Libraries &libraries) {
    if (const auto checked = cli::CheckOutputsSpareInputs(options.outputs, libraries.used);
        !checked) {
        return UsageError(checked.Error().text);
    }
    cli::SayWhatTheLibrariesAre(libraries);
    Prepared prepared;
    try {
        prepared.settings = cli::SettingsFrom(options);
    } catch (const std::exception &error) {
        SayRunError(error);
        return kError;
    }
    // A bad baseline is known before the runs take their time.
    if (options.outputs.compare) {
        platform::Expected<comparison::Baseline> baseline =
            comparison::ReadBaseline(*options.outputs.compare);
        if (!baseline) {
            return UsageError(baseline.Error().text);
        }
        prepared.baseline = std::move(*baseline);
    }
    return prepared;
}

// Interleaved, each run takes the next of the seed's orders; the seed is
// said first, so that any run can be had again.
std::optional<std::uint64_t> SeedOfTheRuns(const cli::Options &options) {
    if (!options.interleave) {
        return std::nullopt;
    }
    const std::uint64_t seed = options.seed ? *options.seed : cli::RandomSeed();
    Say(cli::SeedLine(seed));
    return seed;
}

// How the runs went, for the exit status.
enum class RunsEnd {
    completed,   // every run
    endedEarly,  // a run ended early: no later run, no summary
    failed,      // the error report was said
    linesBroken, // the lines could not be written, and no file waits
};

// The runs of the plan, each result gathered as it finishes, each test's
// calls handed to the listeners.
RunsEnd RunAll(const std::vector<cli::PlannedRun> &plan, const cli::Libraries &libraries,
               const speedtest::TRunSettings &settings, speedtest::RunOptions runOptions,
               cli::TestListeners *listeners, cli::LineStream &lines, results::Results &results) {
    const auto testCount = static_cast<std::size_t>(
        std::count(settings.Enabled.begin(), settings.Enabled.end(), true));
    const cli::Progress progress = ProgressOnStandardError();
    try {
        for (const cli::PlannedRun &run : plan) {
            if (run.side && run.number > 1 && run.side != plan[run.number - 2].side) {
                // The library of the run that ended lets go of its devices.
                speedtest::CloseEveryDevice();
                device::UseDeviceLibrary(libraries.loaded[cli::IndexOf(*run.side)]);
            }
            // A side's name lives as long as the program: the listeners keep it.
            const std::string_view side = run.side ? cli::SideName(*run.side) : "";
            if (listeners != nullptr) {
                runOptions.afterTest = [&](const speedtest::TestResult &test) {
                    listeners->Add(static_cast<unsigned>(run.number), side, test);
                };
            }
            runOptions.order = run.order;
            cli::StandardOutputSink sink(lines, progress, testCount, run.label);
            speedtest::RunResult result;
            try {
                // No window events to let through.
                result = speedtest::PerformRun(
                    settings, sink, [] {}, runOptions);
            } catch (...) {
                sink.ClearProgress();
                throw;
            }
            sink.ClearProgress();
            const std::optional<std::string> earlyEnd =
                cli::EarlyEndLine(result, run.number, plan.size());
            results.Add(result, std::string(side));
            if (earlyEnd) {
                Say(*earlyEnd);
                return RunsEnd::endedEarly;
            }
        }
    } catch (const cli::OutputError &) {
        return RunsEnd::linesBroken;
    } catch (const std::exception &error) {
        SayRunError(error);
        return RunsEnd::failed;
    }
    return RunsEnd::completed;
}

// After the runs, when all completed: the two libraries' table, or the
// summary of several runs; then the lines on slow calls at a steady
// interval. With --against, what --fail-if-slower finds of B.
std::string WriteLinesAfterTheRuns(const cli::Options &options, const cli::Libraries &libraries,
                                   const results::Results &results,
                                   const timeline::StallFinder &stalls, cli::LineStream &lines) {
    const std::string separator = platform::UserDecimalSeparator();
    std::string slowerText;
    if (options.against) {
        const comparison::Comparison comparison = cli::SidesCompared(results);
        lines.Write(cli::SidesText(comparison, cli::LibraryText(libraries.loaded[0]),
                                   cli::LibraryText(libraries.loaded[1]), separator));
        if (options.outputs.failIfSlowerPercent) {
            slowerText = comparison::SlowerText(comparison, *options.outputs.failIfSlowerPercent,
                                                "A", separator);
            slowerText = slowerText.empty() ? "" : "B " + slowerText;
        }
    } else if (results.Runs().size() >= 2) {
        std::string text;
        for (const std::string &line : cli::SummaryLines(results)) {
            text += line + "\n";
        }
        lines.Write(text);
    }
    const std::string stallText = timeline::StallText(stalls.Patterns(), separator);
    if (!stallText.empty()) {
        lines.Write(stallText);
    }
    return slowerText;
}

// What decides the exit status, gathered as the run goes.
struct Verdict {
    int runStatus = kCompleted; // kError (the error report said) or kEndedEarly
    std::vector<std::string> fileErrors;
    std::string slowerText; // what --fail-if-slower found; empty if nothing
};

// The one exit status, with what is left to say: the lines that could not
// be written, the files that could not be written, the tests found slower.
// A failed write or file makes it 1; a slower test makes it 4, but only
// where the runs would give 0.
int ExitStatusOf(const Verdict &verdict, const cli::LineStream &lines) {
    int status = verdict.runStatus;
    if (lines.Failure()) {
        Say("cannot write to " + std::string(lines.Name()) + ": " + *lines.Failure());
        status = kError;
    }
    for (const std::string &error : verdict.fileErrors) {
        Say(error);
        status = kError;
    }
    if (status == kCompleted && !verdict.slowerText.empty()) {
        Say(verdict.slowerText);
        return kSlower;
    }
    return status;
}

// The files asked for, after the runs, and the comparison with the
// baseline. Runs in which no test finished have nothing to report: the
// files stay as they were, a good export is not replaced by an empty one.
void FinishOutputs(const cli::Options &options, const std::optional<comparison::Baseline> &baseline,
                   const exports::RunDescription &description, const results::Results &results,
                   cli::TestListeners &listeners, std::string_view executable,
                   cli::LineStream &lines, Verdict &verdict) {
    const cli::OutputOptions &outputs = options.outputs;
    if (!outputs.Any()) {
        return;
    }
    std::optional<timeline::CallsFile> &calls = listeners.Calls();
    if (!results.AnyTestFinished()) {
        if (calls) {
            calls->Abandon();
        }
        if (outputs.AnyFile()) {
            Say("no test finished, so no file was written or replaced");
        }
        return;
    }
    const exports::RunContext context = exports::ContextOfThisRun(description, executable);
    cli::OutputsDone done =
        cli::WriteOutputs(outputs, baseline, {context, results, listeners.Timeline()},
                          platform::UserDecimalSeparator());
    if (calls) {
        if (auto error = calls->Commit()) {
            done.errors.push_back(std::move(*error));
        }
    }
    try {
        lines.Write(done.comparisonText);
    } catch (const cli::OutputError &) {
        // said with the verdict
    }
    verdict.fileErrors = std::move(done.errors);
    if (!done.slowerText.empty()) {
        verdict.slowerText = std::move(done.slowerText);
    }
}

int Run(const cli::Options &options, std::string_view executable) {
    // The libraries, loaded and checked before anything is written.
    const platform::Expected<cli::Libraries> loaded = cli::LoadLibraries(options);
    if (!loaded) {
        return LibraryProblem(loaded.Error().text);
    }
    const cli::Libraries &libraries = *loaded;
    // The settings, the baseline and the outputs, checked before the runs.
    auto ready = Prepare(options, libraries);
    if (const int *status = std::get_if<int>(&ready)) {
        return *status;
    }
    const auto &[settings, baseline] = std::get<Prepared>(ready);
    // The machine set for the runs as asked (a refusal is a usage error),
    // said, with what may mislead; put back after the runs.
    platform::Expected<cli::MachineForRuns> machine = cli::SetMachineForTheRuns(options, settings);
    if (!machine) {
        return UsageError(machine.Error().text);
    }
    // The plan: each run's side, order and label.
    const std::optional<std::uint64_t> seed = SeedOfTheRuns(options);
    const std::vector<cli::PlannedRun> plan =
        cli::PlanRuns(options.repeat, options.against.has_value(), seed, settings);

    // The runs, with what listens to each test. With a file on standard
    // output, the lines make way for it; with files to write, the runs go
    // on when their lines cannot be written.
    cli::TestListeners listeners(options);
    cli::LineStream lines(cli::AnyToStandardOutput(options.outputs) ? stderr : stdout,
                          options.outputs.AnyFile());
    results::Results results;
    Verdict verdict;
    const RunsEnd end = RunAll(plan, libraries, settings, cli::RunOptionsFrom(options),
                               options.perCall ? &listeners : nullptr, lines, results);
    machine->set.PutBack();
    verdict.runStatus = end == RunsEnd::completed    ? kCompleted
                        : end == RunsEnd::endedEarly ? kEndedEarly
                                                     : kError;
    if (end == RunsEnd::linesBroken) {
        return ExitStatusOf(verdict, lines); // no file waits for the runs
    }
    if (end == RunsEnd::completed) {
        try {
            verdict.slowerText =
                WriteLinesAfterTheRuns(options, libraries, results, listeners.Stalls(), lines);
        } catch (const cli::OutputError &) {
            return ExitStatusOf(verdict, lines);
        }
    }

    // The outputs, and the one verdict.
    cli::SayWhenChangedDuringTheRuns(libraries);
    const exports::RunDescription description{.settings = settings,
                                              .repeat = options.repeat,
                                              .warmup = options.warmupPasses,
                                              .perCall = options.perCall,
                                              .deviceIndex = options.device,
                                              .interleaveSeed = seed,
                                              .libraries = libraries.used,
                                              .machine = machine->state};
    FinishOutputs(options, baseline, description, results, listeners, executable, lines, verdict);
    return ExitStatusOf(verdict, lines);
}

// --help, --version and --list: their text on standard output.
int Show(const std::string &text) {
    try {
        cli::WriteOutput(text);
    } catch (const cli::OutputError &error) {
        Say(std::string("cannot write to standard output: ") + error.what());
        return kError;
    }
    return kCompleted;
}

// The program's work; `executable` is how it was started (argv[0]).
int Main(std::string_view executable, const std::vector<std::string_view> &arguments) {
    const platform::Expected<cli::Options> parsed = cli::ParseOptions(arguments);
    if (!parsed) {
        return UsageError(parsed.Error().text);
    }
    const cli::Options &options = *parsed;
    switch (options.action) {
    case cli::Action::help:
        return Show(cli::UsageText(kProgramName));
    case cli::Action::version:
        return Show(std::string(kProgramName) + " " + OSTREL_VERSION + "\n");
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
        Say(error.what());
        return kError;
    }
}
