#pragma once

#include "report/compare.h"
#include "report/export.h"
#include "report/library_identity.h"
#include "report/plot.h"
#include "report/run_context.h"
#include "report/timeline.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the headless runner does with a run's results besides its lines:
// what is asked for, its checks, and the work after the run.
namespace report {

struct OutputOptions {
    std::optional<std::filesystem::path> exportJson;
    std::optional<std::filesystem::path> exportCsv;
    std::optional<std::filesystem::path> compare; // the baseline
    std::optional<std::filesystem::path> plot;
    std::optional<std::filesystem::path> plotTimeline; // needs per-call timing
    std::optional<std::filesystem::path> exportCalls;  // written as the runs go (CallsFile)
    std::optional<double> failIfSlowerPercent;

    bool Any() const { return AnyFile() || compare; }
    // Whether any of kOutputFiles is asked for (the baseline is read, not
    // written).
    bool AnyFile() const;
};

// One of the paths above, as checks name it.
using OutputPath = std::optional<std::filesystem::path> OutputOptions::*;

// The output files, in the order they are checked.
inline constexpr OutputPath kOutputFiles[] = {&OutputOptions::exportJson, &OutputOptions::exportCsv,
                                              &OutputOptions::plot, &OutputOptions::plotTimeline,
                                              &OutputOptions::exportCalls};

// Why the outputs asked for cannot be written as asked.
struct OutputProblem {
    enum class Kind {
        cannotWrite,        // `path` of `output` cannot be written: `reason` says why
        standardStream,     // `path` of `output` is where `reason` ("standard error") goes
        isTheBaseline,      // `path` of `output` is the baseline, `otherPath`
        bothStandardOutput, // `output` and `other` both go to standard output
        sameFile,           // `output` and `other` name one file, as `path` and `otherPath`
        isAnInput,          // `path` of `output` is `otherPath`, which the run reads: `reason`
    };
    Kind kind = Kind::cannotWrite;
    OutputPath output = nullptr;
    OutputPath other = nullptr; // the baseline's with isTheBaseline
    std::filesystem::path path;
    std::filesystem::path otherPath;
    std::string reason;
};

// Checks the output files once all options are read, before the run, so
// that no run is wasted on a file that cannot be written and nothing is
// touched: each output file must be writable (ProblemWriting says how
// that is judged) and must not be where standard output or standard error
// goes; no output may name the baseline or another output, by any path
// (links followed, the same file by its identity where both exist); only
// one output may be "-". The first problem found, in kOutputFiles' order.
std::optional<OutputProblem> CheckOutputFiles(const OutputOptions &options);

// Whether an output goes to standard output ("-"): the run's lines then go
// to standard error, so that standard output carries the file alone.
bool AnyToStandardOutput(const OutputOptions &options);

// A device library loaded for the runs, as it was when it was loaded: its
// side ("A", "B") when two are compared, empty with one; its identity; and
// the simulator's settings file beside it, when there is one that the
// simulator reads (a regular file of at most 64 KiB).
struct LibraryUsed {
    std::string side;
    LibraryIdentity identity;
    std::optional<LibraryIdentity> settingsFile;
};

// Reads the identity of the library loaded from `file`, and of its
// settings file: call once it is loaded, before the runs, so that the
// identity is of the file measured.
LibraryUsed LibraryAsLoaded(std::string side, const std::filesystem::path &file);

// Whether the library's file now differs from the one read at load (its
// size or its SHA-256): replaced or written during the runs.
bool ChangedSinceLoaded(const LibraryUsed &library);

// Checks the output files against the files the runs read while they go
// on: no output may name a library loaded for the runs or a settings file
// in use, by any path (links followed, the same file by its identity). The
// problem is isAnInput, with what the file is in `reason`.
std::optional<OutputProblem> CheckOutputsSpareInputs(const OutputOptions &options,
                                                     const std::vector<LibraryUsed> &libraries);

// The context of the run being reported, from the machine, the process and
// the run's settings.
struct RunDescription {
    speedtest::TRunSettings settings;
    unsigned repeat = 1;
    unsigned warmup = 0;
    bool perCall = false;
    std::optional<int> deviceIndex;
    std::optional<std::uint64_t> interleaveSeed;
    std::vector<LibraryUsed> libraries; // none: the library loaded, read now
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
// timeline picture takes its calls from `timeline`, which it needs.
OutputsDone WriteOutputs(const OutputOptions &options, const std::optional<Baseline> &baseline,
                         const RunContext &context, const results::Results &results,
                         const TimelineRecorder *timeline, std::string_view decimalSeparator);

} // namespace report
