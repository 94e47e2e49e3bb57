/*
 * Sends text to the standard streams and flushes after each write, so that results and progress
 * sharing a terminal appear in the order they were written. A LineStream keeps its first failure
 * and drops whatever comes after it, while failed writes to standard error are ignored.
 * StandardOutputSink wipes its transient progress text before it passes a line on.
 */
#include "cli/output.h"

#include "platform/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

void WriteOutput(std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || written != text.size() || std::ferror(stdout) != 0) {
        throw OutputError(std::strerror(errno));
    }
}

void LineStream::Write(std::string_view text) {
    if (failure_) {
        return;
    }
    // A short write need not set errno, so a value left by an earlier call could otherwise be
    // reported as the reason.
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream_);
    if (std::fflush(stream_) != 0 || written != text.size() || std::ferror(stream_) != 0) {
        // Stored before the throw, so Failure() has the reason either way.
        failure_ = std::strerror(errno);
        if (!goOnAfterFailure_) {
            throw OutputError(*failure_);
        }
    }
}

std::string_view LineStream::Name() const {
    return stream_ == stderr ? "standard error" : "standard output";
}

void WriteError(std::string_view line) {
    WriteEscapedError(platform::EscapedForTerminal(line));
}

void Say(std::string_view message) {
    WriteError(std::string(kProgramName) + ": " + std::string(message));
}

void WriteEscapedError(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void StandardOutputSink::AddLine(std::string_view line) {
    ClearProgress();
    lines_.Write(std::string(line) + "\n");
    if (progress_ == Progress::none || !line.starts_with("Starting ")) {
        return;
    }
    ++testsStarted_;
    std::fprintf(stderr, "[%s%zu/%zu] %.*s ...%s", runLabel_.c_str(), testsStarted_, testCount_,
                 static_cast<int>(line.size()), line.data(),
                 progress_ == Progress::lines ? "\n" : "");
    std::fflush(stderr);
    progressShown_ = progress_ == Progress::transient;
}

void StandardOutputSink::ClearProgress() {
    if (progressShown_) {
        // Returns to the first column and erases to the line's end, which works because transient
        // text ends without a newline.
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        progressShown_ = false;
    }
}

} // namespace cli
