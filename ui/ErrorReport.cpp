/*
 * Turns an exception that left an event handler into an error box. MessageOf takes the text out of
 * the exception, and ShowException then pairs a title cut from the running program's file name
 * with that text made fit for display.
 */
#include "ui/ErrorReport.h"

#include "platform/paths.h"
#include "speedtest/error_report.h"
#include "speedtest/loop_count.h"
#include "ui/Toolkit.h"

namespace ui {

namespace {

#if defined(_WIN32)
constexpr std::string_view kFolderSeparators = "\\/";
#else
constexpr std::string_view kFolderSeparators = "/";
#endif

} // namespace

std::string TitleFromProgramFile(std::string_view programFile) {
    const std::size_t lastSeparator = programFile.find_last_of(kFolderSeparators);
    if (lastSeparator != std::string_view::npos) {
        programFile.remove_prefix(lastSeparator + 1);
    }
    return std::string(programFile.substr(0, programFile.find('.')));
}

std::string ApplicationTitle() {
    return TitleFromProgramFile(platform::PathText(platform::ProgramFile()));
}

std::string ReportedMessage(std::string_view message) {
    // The full stop is decided before NULs are rewritten: a final NUL gets none, but the "0" of
    // its "\0" sorts after "." and would.
    std::string text = speedtest::ErrorReportText(message);
    // A message box ends its text at a NUL; "\0" stands in for it.
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
        text.replace(at, 1, "\\0");
    }
    return text;
}

std::string MessageOf(const std::exception &error) {
    // what() gives a C string, which would cut the message at its first NUL.
    if (const auto *convertError = dynamic_cast<const speedtest::EConvertError *>(&error)) {
        return convertError->Message();
    }
    return error.what();
}

void ShowException(std::string_view message) {
    ShowErrorBox(ApplicationTitle(), ReportedMessage(message));
}

} // namespace ui
