#include "ui/ErrorReport.h"

#include "speedtest/error_report.h"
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
    return TitleFromProgramFile(ProgramFile());
}

std::string ReportedMessage(std::string_view message) {
    return speedtest::ErrorReportText(message);
}

std::string MessageOf(const std::exception &error) {
    return error.what();
}

void ShowException(std::string_view message) {
    ShowErrorBox(ApplicationTitle(), ReportedMessage(message));
}

} // namespace ui
