/*
 * Turns placed passes into CSV rows and writes them out as the runs proceed. Rows gather in one
 * buffer, which starts with the header and is written when it is full and at the end of each test.
 * The first failed write drops the file, after which adding does nothing and Commit hands back the
 * kept message.
 */
#include "timeline/calls_file.h"

#include "speedtest/catalogue.h"

#include <array>
#include <charconv>

namespace timeline {

namespace {

constexpr double kMicrosecondsPerMs = 1000.0;

// The shortest text that reads back as the same value: to_chars without a
// precision, which knows no locale.
template <typename Number> void AppendNumber(std::string &text, Number value) {
    // The longest double, such as -2.2250738585072014e-308, takes 24 characters and a 64-bit
    // integer 20, so 32 suffice and the error code is not looked at.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text.append(digits.data(), written.ptr);
}

} // namespace

std::string_view CallsHeader(CallsColumns columns) {
    return columns == CallsColumns::withSide ? "run,test,pass,start_us,duration_us,side\r\n"
                                             : "run,test,pass,start_us,duration_us\r\n";
}

// Test and side go in unquoted, so neither may hold a comma, a quote or a line end. A duration of
// 0.25 ms is written as 250.
void AppendCallRow(std::string &text, unsigned run, std::string_view test, std::size_t pass,
                   double startMs, double durationMs, std::optional<std::string_view> side) {
    AppendNumber(text, run);
    text += ',';
    text += test;
    text += ',';
    AppendNumber(text, pass);
    text += ',';
    AppendNumber(text, startMs * kMicrosecondsPerMs);
    text += ',';
    AppendNumber(text, durationMs * kMicrosecondsPerMs);
    if (side) {
        text += ',';
        text += *side;
    }
    text += "\r\n";
}

CallsFile::CallsFile(const std::filesystem::path &path, CallsColumns columns,
                     std::size_t pieceBytes)
    : columns_(columns), pieceBytes_(pieceBytes) {
    try {
        file_.emplace(path);
    } catch (const platform::WriteError &error) {
        failure_ = error.what();
        return;
    }
    piece_.reserve(pieceBytes_ + 128); // a piece and the row that fills it
    piece_ = CallsHeader(columns_);
}

void CallsFile::Add(const PlacedPasses &passes) {
    if (!file_) {
        return;
    }
    const std::string_view test = speedtest::SpeedTestName(passes.id);
    const auto side = columns_ == CallsColumns::withSide
                          ? std::optional<std::string_view>(passes.side)
                          : std::nullopt;
    passes.ForEachPass([&](std::size_t pass, double startMs, double durationMs) {
        AppendCallRow(piece_, passes.run, test, pass, startMs, durationMs, side);
        // Checked after the row is added, so a piece ends on a whole row and may pass the limit by
        // part of one.
        if (piece_.size() >= pieceBytes_) {
            WritePiece();
        }
    });
    WritePiece(); // the test's rows out before the next test
}

void CallsFile::WritePiece() {
    if (file_ && !piece_.empty()) {
        try {
            file_->Write(piece_);
        } catch (const platform::WriteError &error) {
            failure_ = error.what();
            // Without a file, later calls to Add return at once, and this message stays the one
            // Commit returns.
            file_.reset();
        }
    }
    piece_.clear(); // keeps its capacity
}

std::optional<std::string> CallsFile::Commit() {
    WritePiece(); // the header, when no test was added
    if (file_) {
        try {
            file_->Commit();
        } catch (const platform::WriteError &error) {
            failure_ = error.what();
        }
        // Let go after success too, so a second Commit writes nothing and repeats the first
        // answer.
        file_.reset();
    }
    return failure_;
}

} // namespace timeline
