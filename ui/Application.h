#pragma once

#include <QString>

#include <exception>
#include <utility>

// What the window takes from the application object: its title, its
// operation that handles all pending window events, and its default
// error report for errors that leave an event handler.
namespace ui {

// The program file's name without its folder, cut at its first full stop.
QString TitleFromProgramFile(const QString &programFile);

// The application's title: TitleFromProgramFile of the running program.
QString ApplicationTitle();

// An error's message as the report shows it: with "." added when its last
// character sorts after ".", so that sentences end with a full stop.
QString ReportedMessage(const QString &message);

// Handles all pending window events and returns.
void ProcessMessages();

// The default error report: a message box with the error icon, titled
// with the application's title, showing the error's message.
void ShowException(const std::exception &error);
void ShowException(const QString &message);

// Runs an event handler; an error that leaves it goes to the default
// error report, and the window carries on as before.
template <class THandler> void HandleEvent(THandler &&handler) {
    try {
        std::forward<THandler>(handler)();
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

} // namespace ui
