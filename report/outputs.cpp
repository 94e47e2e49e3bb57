/*
 * Checks where a run's results are to go, gathers what is recorded about the run, and writes the
 * results afterwards. CheckOutputFiles comes before the run; LibraryAsLoaded follows the loading
 * of a library, and its results feed CheckOutputsSpareInputs and ContextOfThisRun. WriteOutputs
 * comes last and takes that context. The checks walk the same table of member pointers,
 * kOutputFiles, and stop at the first problem, whereas WriteOutputs collects its errors and goes
 * on.
 */
#include "report/outputs.h"

#include "device/sim/settings_file.h"

#include "platform/quoted.h"
#include "report/machine.h"
#include "report/plot.h"
#include "report/write_file.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace report {

namespace {

namespace fs = std::filesystem;

bool IsStandardOutput(const fs::path &path) {
    return NamesStandardOutput(path);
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
    // weakly_canonical resolves the part of the path that exists and tidies the rest, so an output
    // that is not there yet can still be compared. If that fails, the path is only made absolute
    // and its dots removed, without following links.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(followed, error), error);
    return error ? fs::absolute(path, error).lexically_normal() : canonical;
}

// Whether two names lead to one file: standard output both, or the same
// place once links are followed, or, where both exist, the same file (hard
// links).
bool NameTheSameFile(const fs::path &a, const fs::path &b) {
    // Standard output has no path to resolve, so it is settled first: it matches only itself,
    // never a named file.
    if (IsStandardOutput(a) || IsStandardOutput(b)) {
        return IsStandardOutput(a) && IsStandardOutput(b);
    }
    std::error_code error;
    if (fs::is_character_file(a, error) || fs::is_character_file(b, error)) {
        return false; // a terminal or /dev/null takes one file after another
    }
    // The first test also covers files that do not exist yet. The second is needed for hard links,
    // whose resolved paths differ though the file is one.
    return Destination(a) == Destination(b) || AreTheSameFile(a, b);
}

// Which standard stream the regular file at `path` receives, if any: a
// run that replaced it would throw away what the stream wrote there.
std::optional<std::string> StandardStreamWritingTo(const fs::path &path) {
#ifdef _WIN32
    (void)path;
#else
    std::error_code error;
    // With output redirected to out.json and out.json also asked for as an export, the two
    // identities match. Terminals and pipes are not regular files and are passed over.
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

} // namespace

std::optional<OutputProblem> CheckOutputFiles(const OutputOptions &options) {
    using Kind = OutputProblem::Kind;
    // Problems of a single path are looked for first, over all the outputs; clashes between paths
    // wait for the second loop. So a file that cannot be written is reported ahead of a clash,
    // even one between earlier outputs.
    for (const OutputPath output : kOutputFiles) {
        const auto &path = options.*output;
        if (!path || IsStandardOutput(*path)) {
            continue;
        }
        if (auto problem = ProblemWriting(*path)) {
            return OutputProblem{Kind::cannotWrite,  output, nullptr, *path, {},
                                 std::move(*problem)};
        }
        if (auto stream = StandardStreamWritingTo(*path)) {
            return OutputProblem{Kind::standardStream, output, nullptr, *path, {},
                                 std::move(*stream)};
        }
    }
    for (auto output = std::begin(kOutputFiles); output != std::end(kOutputFiles); ++output) {
        const auto &path = options.**output;
        if (!path) {
            continue;
        }
        if (options.compare && NameTheSameFile(*path, *options.compare)) {
            return OutputProblem{Kind::isTheBaseline, *output, &OutputOptions::compare, *path,
                                 *options.compare,    {}};
        }
        // Starting after the current output judges each pair once, which is enough because
        // NameTheSameFile gives the same answer either way round.
        for (auto other = std::next(output); other != std::end(kOutputFiles); ++other) {
            const auto &otherPath = options.**other;
            if (otherPath && NameTheSameFile(*path, *otherPath)) {
                // NameTheSameFile accepts standard output only when both sides are it, so here one
                // side being so means both are.
                const bool toStandardOutput =
                    IsStandardOutput(*path) || IsStandardOutput(*otherPath);
                return OutputProblem{toStandardOutput ? Kind::bothStandardOutput : Kind::sameFile,
                                     *output,
                                     *other,
                                     *path,
                                     *otherPath,
                                     {}};
            }
        }
    }
    return std::nullopt;
}

bool OutputOptions::AnyFile() const {
    return std::any_of(std::begin(kOutputFiles), std::end(kOutputFiles),
                       [&](OutputPath output) { return (this->*output).has_value(); });
}

bool AnyToStandardOutput(const OutputOptions &options) {
    for (const OutputPath output : kOutputFiles) {
        const auto &path = options.*output;
        if (path && IsStandardOutput(*path)) {
            return true;
        }
    }
    return false;
}

LibraryUsed LibraryAsLoaded(std::string side, const fs::path &file) {
    // The path is normalised before its folder is taken: "bin/../lib/x.so" becomes "lib/x.so", and
    // the settings file is looked for in "lib".
    LibraryUsed library{std::move(side), IdentityOf(file.lexically_normal()), std::nullopt};
    const fs::path settingsFile =
        library.identity.path.parent_path() / korvan_sim::kSettingsFileName;
    // The simulator leaves a larger file, or anything else, unread.
    std::error_code error;
    // The size is asked for only once the file is known to be regular, and the error is tested
    // last because file_size may set it. A file of exactly the limit is still taken.
    if (fs::is_regular_file(settingsFile, error) &&
        fs::file_size(settingsFile, error) <= korvan_sim::kMaxSettingsFileBytes && !error) {
        library.settingsFile = IdentityOf(settingsFile);
    }
    return library;
}

bool ChangedSinceLoaded(const LibraryUsed &library) {
    const LibraryIdentity now = IdentityOf(library.identity.path);
    // The modification time is left out, so a file merely touched, or rewritten with the same
    // bytes, does not count as changed. A size that was known at load but cannot be read now does.
    return now.size != library.identity.size || now.sha256 != library.identity.sha256;
}

std::optional<OutputProblem> CheckOutputsSpareInputs(const OutputOptions &options,
                                                     const std::vector<LibraryUsed> &libraries) {
    for (const OutputPath output : kOutputFiles) {
        const auto &path = options.*output;
        // Standard output is skipped because it names no file that a library or its settings could
        // be.
        if (!path || IsStandardOutput(*path)) {
            continue;
        }
        for (const LibraryUsed &library : libraries) {
            // With two libraries the reason tells them apart, as in "the device library (B)"; with
            // one, the side is empty and nothing is added.
            const std::string side = library.side.empty() ? "" : " (" + library.side + ")";
            const auto problem = [&](const fs::path &input, std::string what) {
                return OutputProblem{
                    OutputProblem::Kind::isAnInput, output, nullptr, *path, input, std::move(what)};
            };
            if (NameTheSameFile(*path, library.identity.path)) {
                return problem(library.identity.path, "the device library" + side);
            }
            if (library.settingsFile && NameTheSameFile(*path, library.settingsFile->path)) {
                return problem(library.settingsFile->path,
                               "the settings file of the device library" + side);
            }
        }
    }
    return std::nullopt;
}

RunContext ContextOfThisRun(const RunDescription &run, std::string_view executable) {
    RunContext context;
    context.date = LocalDateText();
    context.hostName = HostName();
    context.executable = std::string(executable);
    // The standard library returns 0 here when it cannot tell the number of processors.
    context.cpuCount = std::thread::hardware_concurrency();
#ifdef NDEBUG
    context.buildType = "release";
#else
    context.buildType = "debug";
#endif
    // A copy, because the description is const and the loop below moves the identities out.
    std::vector<LibraryUsed> libraries = run.libraries;
    if (libraries.empty()) {
        // Without libraries in the description, the one already loaded is read now, with an empty
        // side. If there is none either, the list stays empty and so does the context's
        // deviceLibrary.
        if (const auto loaded = LoadedDeviceLibrary()) {
            libraries.push_back(LibraryAsLoaded("", *loaded));
        }
    }
    bool simulator = false;
    for (LibraryUsed &library : libraries) {
        // This must come before the push_back below, which moves away the identity and settings
        // file it looks at. One simulator among the libraries is enough to set the flag for the
        // run.
        simulator =
            simulator || library.settingsFile || IsShippedDeviceLibrary(library.identity.path);
        context.deviceLibraries.push_back(
            {library.side, std::move(library.identity), std::move(library.settingsFile)});
    }
    // The path is read from the context because the local entries have given up their identities
    // by now; only their number still counts.
    context.deviceLibrary =
        libraries.empty() ? "" : context.deviceLibraries.front().identity.path.string();
    // Without a simulator the settings stay unset, and the JSON export leaves "simulator" out.
    // With one but no such variables they are an empty list, exported as an empty object.
    if (simulator) {
        context.simulatorSettings = EnvironmentWithPrefix("KORVAN_SIM_");
    }
    context.settings = run.settings;
    context.repeat = run.repeat;
    context.warmup = run.warmup;
    context.perCall = run.perCall;
    context.deviceIndex = run.deviceIndex;
    context.interleaveSeed = run.interleaveSeed;
    return context;
}

OutputsDone WriteOutputs(const OutputOptions &options, const std::optional<Baseline> &baseline,
                         const RunContext &context, const results::Results &results,
                         const TimelineRecorder *timeline, std::string_view decimalSeparator) {
    OutputsDone done;
    // Each file is handed its contents piece by piece as they are made
    // (`writeContents` calls its sink), so an export as large as the runs
    // is never held whole.
    const auto write = [&](const std::optional<fs::path> &path, auto writeContents) {
        if (!path) {
            return;
        }
        try {
            OutputFile file(*path); // "-": standard output
            writeContents([&](std::string_view piece) { file.Write(piece); });
            // Reached only when all the contents were made and written: an exception on the way
            // skips the commit and becomes an entry in the errors, and the next file gets its
            // turn.
            file.Commit();
        } catch (const WriteError &error) {
            done.errors.push_back(error.what());
        } catch (const std::exception &error) {
            // Exceptions other than WriteError may come from making the contents and need not
            // mention the file, so its path is put in front.
            done.errors.push_back("cannot write " + platform::Quoted(path->string()) + ": " +
                                  error.what());
        }
    };
    write(options.exportJson,
          [&](const ExportSink &sink) { WriteJsonExport(context, results, sink); });
    write(options.exportCsv, [&](const ExportSink &sink) { WriteCsvExport(results, sink); });
    // The picture is rendered inside the callback, so a failure to render is reported like a
    // failure to write. The format is dereferenced without a test: PlotFormatOf must know the
    // path's format before this is called.
    write(options.plot, [&](const ExportSink &sink) {
        sink(RenderPlot(PlotDataOf(context, results), *PlotFormatOf(*options.plot)));
    });
    // The timeline is dereferenced only when this picture is asked for; otherwise the pointer may
    // be null.
    write(options.plotTimeline, [&](const ExportSink &sink) {
        sink(RenderTimeline(*timeline, PictureSubtitleOf(context),
                            *PlotFormatOf(*options.plotTimeline)));
    });

    if (options.compare && baseline) {
        const Comparison comparison = Compare(*baseline, TimesOf(results));
        done.comparisonText =
            ComparisonText(comparison, options.compare->string(), decimalSeparator);
        // The limit is applied to the comparison just made, so without a baseline it has no effect
        // and slowerText stays empty.
        if (options.failIfSlowerPercent) {
            done.slowerText = SlowerText(comparison, *options.failIfSlowerPercent, "the baseline",
                                         decimalSeparator);
        }
    }
    return done;
}

} // namespace report
