/*
 * Drives the output files from one table of kinds. Before the runs, CheckOutputFiles looks at each
 * file alone and then for clashes with the others and the baseline; CheckOutputsSpareInputs looks
 * for clashes with the loaded libraries' files. Both return at the first problem. After the runs,
 * WriteOutputs walks the same table, streams each file through its kind's writer and collects
 * failures instead of stopping, then compares with the baseline. All the clash checks rest on
 * NameTheSameFile, so a change there shifts each of them.
 */
#include "cli/outputs.h"

#include "exports/machine.h"
#include "metrics/metrics.h"
#include "pictures/plot.h"
#include "pictures/timeline_plot.h"
#include "platform/output_file.h"
#include "platform/quoted.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

namespace fs = std::filesystem;
using platform::AreTheSameFile;
using platform::OutputFile;
using platform::Quoted;
using platform::WriteError;

// The contents of each kind written after the runs.
void WriteJson(const Finished &finished, const fs::path &, const exports::ExportSink &sink) {
    exports::WriteJsonExport(finished.context, finished.results, sink);
}
void WriteCsv(const Finished &finished, const fs::path &, const exports::ExportSink &sink) {
    exports::WriteCsvExport(finished.results, sink);
}
void WriteMetrics(const Finished &finished, const fs::path &, const exports::ExportSink &sink) {
    metrics::WriteMetrics(finished.context, finished.results, sink);
}
void WritePlot(const Finished &finished, const fs::path &file, const exports::ExportSink &sink) {
    // The format is dereferenced without a test, so the file's name must be one that PlotFormatOf
    // recognises by the time the runs are over.
    sink(pictures::RenderPlot(pictures::PlotDataOf(finished.context, finished.results),
                              *pictures::PlotFormatOf(file)));
}
void WriteTimeline(const Finished &finished, const fs::path &file,
                   const exports::ExportSink &sink) {
    sink(pictures::RenderTimeline(finished.timeline, pictures::PictureSubtitleOf(finished.context),
                                  *pictures::PlotFormatOf(file)));
}

bool IsStandardOutput(const fs::path &path) {
    return platform::NamesStandardOutput(path);
}

// Where writing `path` ends up, as a path without links: its last part's
// links followed (a link to nothing: its target), then the folders'.
fs::path Destination(const fs::path &path) {
    std::error_code error;
    fs::path followed = path;
    try {
        followed = platform::FollowLinks(path);
    } catch (const WriteError &) {
        // a loop: the path itself
    }
    // An output often does not exist yet, so weakly_canonical resolves the part that exists and
    // only tidies the rest: "new/../a.json" and "a.json" come out equal. The path is made absolute
    // first because a relative one with no existing start would stay relative and match nothing.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(followed, error), error);
    // When the file system cannot answer, the comparison falls back to the spelling alone, with
    // links not followed.
    return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

// Whether two names lead to one file: standard output both, or the same
// place once links are followed, or, where both exist, the same file (hard
// links).
bool NameTheSameFile(const fs::path &a, const fs::path &b) {
    // Settled before the file system is asked, since "-" stands for a stream and not for a file of
    // that name. One "-" beside a real path is no match, even where the shell sends standard
    // output to that path; StandardStreamWritingTo looks for that case.
    if (IsStandardOutput(a) || IsStandardOutput(b)) {
        return IsStandardOutput(a) && IsStandardOutput(b);
    }
    std::error_code error;
    // Has to come before the comparison below, which would find /dev/null given to two options
    // equal and refuse it.
    if (fs::is_character_file(a, error) || fs::is_character_file(b, error)) {
        return false; // a terminal or /dev/null takes one file after another
    }
    // The first test also works for files not created yet; the second finds hard links, whose
    // paths differ although the file is one.
    return Destination(a) == Destination(b) || AreTheSameFile(a, b);
}

// Which standard stream the regular file at `path` receives, if any: a
// run that replaced it would throw away what the stream wrote there.
std::optional<std::string> StandardStreamWritingTo(const fs::path &path) {
#ifdef _WIN32
    (void)path;
#else
    std::error_code error;
    // Limited to regular files, so a terminal or a pipe given by its path is let through. With
    // "--export-json log.txt > log.txt", /dev/stdout leads to log.txt and the names match.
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

// "--export-json file 'out.json'", as the problems name an output.
std::string FileText(const OutputKind &kind, const fs::path &path) {
    return std::string(kind.option) + " file " + Quoted(path.string());
}

std::string SameFileText(const OutputKind &kind, const fs::path &path, const OutputKind &other,
                         const fs::path &otherPath) {
    const std::string both = std::string(kind.option) + " and " + std::string(other.option);
    // Callers pass only pairs that NameTheSameFile matched, so one "-" means that both are.
    if (IsStandardOutput(path) || IsStandardOutput(otherPath)) {
        return both + " both go to standard output (" + Quoted(platform::kStandardOutputName) +
               "); only one output can";
    }
    // The second spelling is added only when it differs: "a.json" and "./a.json" are both shown,
    // "a.json" twice is shown once.
    return both + " name the same file " + Quoted(path.string()) +
           (path == otherPath ? "" : " (as " + Quoted(otherPath.string()) + ")");
}

} // namespace

// Works in two passes, so a file that cannot be written is reported ahead of any clash, even one
// between kinds earlier in the table.
platform::Expected<void> CheckOutputFiles(const OutputOptions &options) {
    const std::vector<OutputKind> &kinds = OutputKinds();
    for (const OutputKind &kind : kinds) {
        const auto &path = options.*kind.path;
        if (!path || IsStandardOutput(*path)) {
            continue;
        }
        if (auto problem = platform::ProblemWriting(*path)) {
            return platform::Problem{FileText(kind, *path) + " " + *problem};
        }
        if (auto stream = StandardStreamWritingTo(*path)) {
            return platform::Problem{FileText(kind, *path) + " is where " + *stream +
                                     " goes; give " + Quoted(platform::kStandardOutputName) +
                                     " to write it to standard output instead"};
        }
    }
    for (auto kind = kinds.begin(); kind != kinds.end(); ++kind) {
        const auto &path = options.*kind->path;
        // Unlike the first pass, this one does not skip "-", because two outputs that both name it
        // must be refused.
        if (!path) {
            continue;
        }
        if (options.compare && NameTheSameFile(*path, *options.compare)) {
            return platform::Problem{FileText(*kind, *path) + " is the " +
                                     std::string(kBaselineOption) + " baseline " +
                                     Quoted(options.compare->string()) +
                                     ": the run would replace what it compares with"};
        }
        // Starting after the current kind compares each pair once and no kind with itself: six
        // kinds make at most 15 pairs.
        for (auto other = std::next(kind); other != kinds.end(); ++other) {
            const auto &otherPath = options.*other->path;
            if (otherPath && NameTheSameFile(*path, *otherPath)) {
                return platform::Problem{SameFileText(*kind, *path, *other, *otherPath)};
            }
        }
    }
    return {};
}

bool OutputOptions::AnyFile() const {
    const std::vector<OutputKind> &kinds = OutputKinds();
    // Asks the table instead of naming the members, so a kind added there is counted here as well.
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](const OutputKind &kind) { return (this->*kind.path).has_value(); });
}

bool AnyToStandardOutput(const OutputOptions &options) {
    for (const OutputKind &kind : OutputKinds()) {
        const auto &path = options.*kind.path;
        if (path && IsStandardOutput(*path)) {
            return true;
        }
    }
    return false;
}

// Separate from CheckOutputFiles because it needs the list of libraries in use, with the paths
// they were found at.
platform::Expected<void>
CheckOutputsSpareInputs(const OutputOptions &options,
                        const std::vector<exports::LibraryUsed> &libraries) {
    for (const OutputKind &kind : OutputKinds()) {
        const auto &path = options.*kind.path;
        if (!path || IsStandardOutput(*path)) {
            continue;
        }
        // Builds the message for either sort of input, and quotes the input's own path only when
        // it is spelled differently from the output's.
        const auto problem = [&](const fs::path &input, const std::string &what) {
            return platform::Problem{FileText(kind, *path) + " is " + what + " " +
                                     (*path == input ? "" : Quoted(input.string()) + " ") +
                                     "that the run reads: the run would replace it"};
        };
        for (const exports::LibraryUsed &library : libraries) {
            const std::string side = library.side.empty() ? "" : " (" + library.side + ")";
            if (NameTheSameFile(*path, library.identity.path)) {
                return problem(library.identity.path, "the device library" + side);
            }
            // The settings file is optional, so it is tested before its path is read.
            if (library.settingsFile && NameTheSameFile(*path, library.settingsFile->path)) {
                return problem(library.settingsFile->path,
                               "the settings file of the device library" + side);
            }
        }
    }
    return {};
}

const std::vector<OutputKind> &OutputKinds() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // and iterators into it. The order of the rows decides which problem is reported first and
    // which file is written first. The calls file has no .write, which stays null and makes
    // WriteOutputs pass it over, while the checks still cover it.
    static const std::vector<OutputKind> kinds = {
        {.option = "--export-json",
         .help = "the results in Google Benchmark's JSON layout\n"
                 "(times in microseconds; with --repeat 2 or more, also\n"
                 "mean, median, stddev and cv per test)",
         .path = &OutputOptions::exportJson,
         .write = WriteJson},
        {.option = "--export-csv",
         .help = "one row per test per run, with a header row",
         .path = &OutputOptions::exportCsv,
         .write = WriteCsv},
        {.option = "--export-metrics",
         .help = "the results as Prometheus metrics (text format\n"
                 "0.0.4), for a textfile collector or a Pushgateway:\n"
                 "per test the median average per call, the errors and\n"
                 "the runs; with --per-call a histogram of the calls",
         .path = &OutputOptions::exportMetrics,
         .write = WriteMetrics},
        {.option = "--plot",
         .help = "a picture of each test's per-call times (with\n"
                 "--per-call) or per-run averages, .svg or .png",
         .path = &OutputOptions::plot,
         .picture = true,
         .write = WritePlot},
        {.option = "--plot-timeline",
         .help = "with --per-call: a picture of every call against\n"
                 "time, per test; .svg or .png",
         .path = &OutputOptions::plotTimeline,
         .picture = true,
         .write = WriteTimeline},
        {.option = "--export-calls",
         .help = "with --per-call: every timed pass as a CSV row\n"
                 "\"run,test,pass,start_us,duration_us\": when it\n"
                 "started (0: the first test's loop) and how long it\n"
                 "took, in microseconds; written as the tests finish,\n"
                 "about 50 bytes per pass (45 MB a run of --all\n"
                 "--loops 65535)",
         .path = &OutputOptions::exportCalls},
    };
    return kinds;
}

OutputsDone WriteOutputs(const OutputOptions &options,
                         const std::optional<comparison::Baseline> &baseline,
                         const Finished &finished, std::string_view decimalSeparator) {
    OutputsDone done;
    // Each file is handed its contents piece by piece as they are made, so
    // an export as large as the runs is never held whole.
    for (const OutputKind &kind : OutputKinds()) {
        const std::optional<fs::path> &path = options.*kind.path;
        if (!path || kind.write == nullptr) {
            continue;
        }
        // The try block sits inside the loop so that one file's failure leaves the later ones to
        // be attempted.
        try {
            OutputFile file(*path); // "-": standard output
            kind.write(finished, *path, [&](std::string_view piece) { file.Write(piece); });
            // Reached only when the writer has returned; an exception from it skips the commit.
            file.Commit();
        } catch (const WriteError &error) {
            done.errors.push_back(error.what());
        } catch (const std::exception &error) {
            // A WriteError's text is reported as it stands, but another exception may not say
            // which file it concerns, so the path is put in front.
            done.errors.push_back("cannot write " + platform::Quoted(path->string()) + ": " +
                                  error.what());
        }
    }
    // Without a baseline both texts stay empty, even if a limit for slower tests was given. With
    // one, the table and the verdict come from the same comparison, so they rest on the same
    // figures.
    if (options.compare && baseline) {
        const comparison::Comparison comparison =
            comparison::Compare(*baseline, comparison::TimesOf(finished.results));
        done.comparisonText =
            comparison::ComparisonText(comparison, options.compare->string(), decimalSeparator);
        if (options.failIfSlowerPercent) {
            done.slowerText = comparison::SlowerText(comparison, *options.failIfSlowerPercent,
                                                     "the baseline", decimalSeparator);
        }
    }
    return done;
}

} // namespace cli
