#pragma once

#include "speedtest/types.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// What the runner writes: its results to standard output, where a failed
// write is an error, and its messages and progress to standard error.
namespace cli {

// Standard output could not be written; the text is the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the text to standard output at once. Throws OutputError when it
// could not be written.
void WriteOutput(std::string_view text);

// The program's name, which starts each of its messages.
inline constexpr std::string_view kProgramName = "ostrel-speedtest-cli";

// Writes one line to standard error, with every character that a terminal
// would act on escaped: messages carry text from the command line.
void WriteError(std::string_view line);

// A message of the program: "ostrel-speedtest-cli: <message>", as
// WriteError writes it.
void Say(std::string_view message);

// Writes one line to standard error as it is: for a line whose text from
// outside was escaped where it was composed (the device loader's).
void WriteEscapedError(std::string_view line);

// Where a run's lines go: standard output, or standard error when an
// output file takes standard output ("-").
class LineStream {
public:
    // With `goOnAfterFailure` (the run has files to write), a failed write
    // does not end the run.
    LineStream(std::FILE *stream, bool goOnAfterFailure)
        : stream_(stream), goOnAfterFailure_(goOnAfterFailure) {}

    // Writes the text at once. A write that fails is kept; it throws
    // OutputError unless the run goes on after it, so that its files are
    // still written. Later text is dropped.
    void Write(std::string_view text);

    // The system's reason for the first write that failed; nothing while
    // every write went through.
    const std::optional<std::string> &Failure() const { return failure_; }

    // "standard output" or "standard error".
    std::string_view Name() const;

private:
    std::FILE *stream_;
    bool goOnAfterFailure_;
    std::optional<std::string> failure_;
};

// How standard error shows which test is running.
enum class Progress {
    none,      // not at all (standard error is no terminal)
    transient, // one text, replaced by the next line of results
    lines,     // a line per test, for when other text shares the terminal
};

// The results box of the runner: each line goes to the line stream as the
// run adds it, with the progress on standard error. The run adds no line
// inside a timed interval, so progress is never written during one.
class StandardOutputSink : public speedtest::TResultSink {
public:
    // The progress reads "[<runLabel>i/testCount] Starting ...".
    StandardOutputSink(LineStream &lines, Progress progress, std::size_t testCount,
                       std::string runLabel = {})
        : lines_(lines), progress_(progress), testCount_(testCount),
          runLabel_(std::move(runLabel)) {}

    void AddLine(std::string_view line) override;
    void ClearLines() override {}

    // Takes a transient progress text off the terminal's last line.
    void ClearProgress();

private:
    LineStream &lines_;
    Progress progress_;
    std::size_t testCount_;
    std::string runLabel_;
    std::size_t testsStarted_ = 0;
    bool progressShown_ = false;
};

} // namespace cli
