// ostrel-speedtest-cli: one run, as the window's "Speed Test USB" button
// performs it, with the result lines on standard output.
#include "cli/options.h"
#include "platform/terminal.h"
#include "speedtest/error_report.h"
#include "speedtest/run.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kProgram = "ostrel-speedtest-cli";

enum ExitStatus { kCompleted = 0, kRunError = 1, kUsageError = 2, kEndedEarly = 3 };

// Writes each line to standard output as the run adds it. On a terminal,
// standard error shows which test is running; the run adds no line inside
// a timed interval, so the progress text is never written during one.
class StandardOutputSink : public speedtest::TResultSink {
public:
    StandardOutputSink(bool showProgress, std::size_t testCount)
        : showProgress_(showProgress), testCount_(testCount) {}

    void AddLine(std::string_view line) override {
        ClearProgress();
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (showProgress_ && line.starts_with("Starting ")) {
            ++testsStarted_;
            std::fprintf(stderr, "[%zu/%zu] %.*s ...", testsStarted_, testCount_,
                         static_cast<int>(line.size()), line.data());
            std::fflush(stderr);
            progressShown_ = true;
        }
    }

    void ClearLines() override {}

    // Takes the progress text off the terminal's last line.
    void ClearProgress() {
        if (progressShown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            progressShown_ = false;
        }
    }

private:
    bool showProgress_;
    std::size_t testCount_;
    std::size_t testsStarted_ = 0;
    bool progressShown_ = false;
};

int UsageError(const std::string &message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(),
                 message.c_str(), kProgram.data());
    return kUsageError;
}

// The error report's text on standard error.
int RunError(const std::exception &error) {
    std::fprintf(stderr, "%s\n", speedtest::ErrorReportText(error.what()).c_str());
    return kRunError;
}

int Run(const cli::Options &options) {
    speedtest::TRunSettings settings;
    try {
        settings = cli::SettingsFrom(options);
    } catch (const std::exception &error) {
        return RunError(error);
    }
    const auto testCount = static_cast<std::size_t>(
        std::count(settings.Enabled.begin(), settings.Enabled.end(), true));
    StandardOutputSink sink(platform::StandardErrorIsTerminal(), testCount);
    speedtest::RunResult result;
    try {
        result = speedtest::PerformRun(settings, sink, [] {}); // no window events to let through
    } catch (const std::exception &error) {
        sink.ClearProgress();
        return RunError(error);
    }
    sink.ClearProgress();
    return result.end == speedtest::RunEnd::completed ? kCompleted : kEndedEarly;
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = cli::ParseOptions(arguments);
    if (const auto *error = std::get_if<cli::UsageError>(&parsed)) {
        return UsageError(error->message);
    }
    const cli::Options &options = std::get<cli::Options>(parsed);
    switch (options.action) {
    case cli::Action::help:
        std::fputs(cli::UsageText(kProgram).c_str(), stdout);
        return kCompleted;
    case cli::Action::version:
        std::printf("%s %s\n", kProgram.data(), OSTREL_VERSION);
        return kCompleted;
    case cli::Action::list:
        std::fputs(cli::TestListText().c_str(), stdout);
        return kCompleted;
    case cli::Action::run:
        break;
    }
    return Run(options);
}
