#pragma once

#include "comparison/compare.h"
#include "exports/export.h"
#include "exports/run_context.h"
#include "platform/expected.h"
#include "results/results.h"
#include "timeline/timeline.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the headless runner writes besides its lines: the files asked for,
// one table of their kinds, their checks before the runs, and the work
// after them.
namespace cli {

// The option that names the baseline.
inline constexpr std::string_view kBaselineOption = "--compare";

struct OutputOptions {
    std::optional<std::filesystem::path> exportJson;
    std::optional<std::filesystem::path> exportCsv;
    std::optional<std::filesystem::path> exportMetrics; // Prometheus text format
    std::optional<std::filesystem::path> compare;       // the baseline
    std::optional<std::filesystem::path> plot;
    std::optional<std::filesystem::path> plotTimeline; // needs per-call timing
    std::optional<std::filesystem::path> exportCalls;  // written as the runs go (CallsFile)
    std::optional<double> failIfSlowerPercent;

    bool Any() const { return AnyFile() || compare; }
    // Whether any output file is asked for (the baseline is read, not
    // written).
    bool AnyFile() const;
};

// One of the paths above, as checks name it.
using OutputPath = std::optional<std::filesystem::path> OutputOptions::*;

// What the files written after the runs are made of.
struct Finished {
    const exports::RunContext &context;
    const results::Results &results;
    const timeline::TimelineRecorder &timeline; // with --plot-timeline
};

// One kind of output file: its option, its path among the options, and
// how it is written. Every kind is checked before the runs as one rule
// says (CheckOutputFiles).
struct OutputKind {
    std::string_view option; // "--export-json"
    std::string_view help;   // its --help text, lines split by '\n'
    OutputPath path = nullptr;
    bool picture = false; // .svg or .png: its format from its name
    // Writes `file` after the runs, piece by piece; none for the calls
    // file, whose rows are written as the tests finish (TestListeners).
    void (*write)(const Finished &finished, const std::filesystem::path &file,
                  const exports::ExportSink &sink) = nullptr;
};

// Every kind of output file, in the order they are checked and written.
const std::vector<OutputKind> &OutputKinds();

// Checks the output files once all options are read, before the run, so
// that no run is wasted on a file that cannot be written and nothing is
// touched: each output file must be writable (ProblemWriting says how
// that is judged) and must not be where standard output or standard error
// goes; no output may name the baseline or another output, by any path
// (links followed, the same file by its identity where both exist); only
// one output may be "-". The first problem found, in OutputKinds() order,
// as the user is told it.
platform::Expected<void> CheckOutputFiles(const OutputOptions &options);

// Whether an output goes to standard output ("-"): the run's lines then go
// to standard error, so that standard output carries the file alone.
bool AnyToStandardOutput(const OutputOptions &options);

// Checks the output files against the files the runs read while they go
// on: no output may name a library loaded for the runs or a settings file
// in use, by any path (links followed, the same file by its identity). The
// problem says what the file is ("the device library (A)").
platform::Expected<void>
CheckOutputsSpareInputs(const OutputOptions &options,
                        const std::vector<exports::LibraryUsed> &libraries);

// What was done after the run.
struct OutputsDone {
    std::string comparisonText;      // for standard output; empty without --compare
    std::vector<std::string> errors; // one per file that could not be written
    std::string slowerText;          // which tests --fail-if-slower found slower; empty if none
};

// Writes the files asked for that are written after the runs, and
// compares with the baseline (read before the runs). Every file is
// attempted, whatever happened to the others.
OutputsDone WriteOutputs(const OutputOptions &options,
                         const std::optional<comparison::Baseline> &baseline,
                         const Finished &finished, std::string_view decimalSeparator);

} // namespace cli
