#pragma once

#include "platform/output_file.h"
#include "timeline/pass_timeline.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The calls file: every timed pass of every run, one CSV row each, in the
// order the passes ran:
//   run,test,pass,start_us,duration_us
// run and pass count from 1; test is the test's id; start_us is when the
// pass began on the pass timeline (time 0: the start of the first test's
// loop in the first run) and duration_us how long it took, both in
// microseconds as the shortest text that reads back as the same double,
// with a full stop whatever the locale. Rows end in CR LF, as the CSV
// export's do. With two libraries run against each other, a last column
//   side
// says which library ran the pass: A or B. Without them the file has no
// such column, so that it reads as it always has.
namespace timeline {

// The columns of a file: the side's only with two libraries.
enum class CallsColumns { withoutSide, withSide };

// The header row, its line end included.
std::string_view CallsHeader(CallsColumns columns = CallsColumns::withoutSide);

// Appends the row of one pass to `text`; the times are in milliseconds, as
// the run keeps them. A side, when given, is the last column.
void AppendCallRow(std::string &text, unsigned run, std::string_view test, std::size_t pass,
                   double startMs, double durationMs,
                   std::optional<std::string_view> side = std::nullopt);

// Writes the calls file while the runs go on: each test's rows as it
// finishes (between tests), in pieces of about `pieceBytes`, so that
// memory does not grow with the number of passes. The file is put in
// place by Commit after the runs, under OutputFile's rules. The first
// write that fails abandons the file and is kept; the runs go on.
class CallsFile {
public:
    static constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;

    // Opens the file (a FIFO waits for its reader). A file that cannot be
    // opened is kept as the failure.
    explicit CallsFile(const std::filesystem::path &path,
                       CallsColumns columns = CallsColumns::withoutSide,
                       std::size_t pieceBytes = kPieceBytes);

    // The rows of one test of one run, placed on the runs' time line (with
    // the side column, the passes' side).
    // Throws only what running out of memory throws.
    void Add(const PlacedPasses &passes);

    // Puts the file in place; gives what failed, now or earlier ("cannot
    // write 'FILE': reason"), and nothing when all of it was written.
    std::optional<std::string> Commit();

    // Leaves the path as it was: nothing written or replaced (for a run in
    // which no test finished).
    void Abandon() { file_.reset(); }

private:
    void WritePiece();

    std::optional<platform::OutputFile> file_; // none once abandoned or failed
    std::string piece_;
    CallsColumns columns_;
    std::size_t pieceBytes_;
    std::optional<std::string> failure_;
};

} // namespace timeline
