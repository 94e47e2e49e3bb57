#pragma once

#include "report/compare.h"
#include "report/export.h"
#include "report/plot.h"
#include "report/run_context.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the headless runner does with a run's results besides its lines:
// the options that ask for it, and the work after the run.
namespace report {

struct OutputOptions {
    std::optional<std::filesystem::path> exportJson;
    std::optional<std::filesystem::path> exportCsv;
    std::optional<std::filesystem::path> compare; // the baseline
    std::optional<std::filesystem::path> plot;
    std::optional<double> failIfSlowerPercent;

    bool Any() const { return exportJson || exportCsv || compare || plot; }
};

// Whether `name` ("--export-json") is one of these options; each takes a
// value.
bool IsOutputOption(std::string_view name);

// Takes one option's value; gives the problem's text for a bad one.
std::optional<std::string> SetOutputOption(OutputOptions &options, std::string_view name,
                                           std::string_view value);

// Checks the options together once all are read, before the run, so that
// no run is wasted on a file that cannot be written and nothing is
// touched: --fail-if-slower needs --compare; each output file must be
// writable (ProblemWriting says how that is judged) and must not be where
// standard output or standard error goes; no output may name the
// --compare baseline or another output, by any path (links followed, the
// same file by its identity where both exist); only one output may be "-".
// Gives the problem's text.
std::optional<std::string> CheckOutputOptions(const OutputOptions &options);

// Whether an output goes to standard output ("-"): the run's lines then go
// to standard error, so that standard output carries the file alone.
bool AnyToStandardOutput(const OutputOptions &options);

// The lines of --help about these options and exit status 4.
std::string OutputOptionsHelp();

// The context of the run being reported, from the machine, the process and
// the run's settings.
struct RunDescription {
    speedtest::TRunSettings settings;
    unsigned repeat = 1;
    unsigned warmup = 0;
    bool perCall = false;
    std::optional<int> deviceIndex;
};
RunContext ContextOfThisRun(const RunDescription &run, std::string_view executable);

// What was done after the run.
struct OutputsDone {
    std::string comparisonText;      // for standard output; empty without --compare
    std::vector<std::string> errors; // one per file that could not be written
    std::string slowerText;          // which tests --fail-if-slower found slower; empty if none
};

// Writes the files asked for, and compares with the baseline (read before
// the run). Every file is attempted, whatever happened to the others. The
// plot takes each test's per-call times from `pooledTimesOf`.
OutputsDone WriteOutputs(const OutputOptions &options, const std::optional<Baseline> &baseline,
                         const RunContext &context, const std::vector<speedtest::RunResult> &runs,
                         const PooledTimesOf &pooledTimesOf, std::string_view decimalSeparator);

} // namespace report
