#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

// The application's default error report, for errors that leave an event
// handler: an error box titled with the application's title, showing the
// error's message as a sentence. The box itself is the toolkit's.
namespace ui {

// The program file's name without its folder, cut at its first full stop.
std::string TitleFromProgramFile(std::string_view programFile);

// The application's title: TitleFromProgramFile of the running program.
std::string ApplicationTitle();

// An error's message as the report shows it: with "." added when its last
// character sorts after ".", so that sentences end with a full stop, and
// each NUL, which would end the box's text, written as "\0".
std::string ReportedMessage(std::string_view message);

// The whole message of an error as its thrower wrote it, a NUL included
// where the error keeps one (EConvertError).
std::string MessageOf(const std::exception &error);

// Shows the error box for the message.
void ShowException(std::string_view message);

// Runs an event handler; an error that leaves it goes to the default error
// report, and the window carries on as before.
template <class Handler> void HandleEvent(Handler &&handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        ShowException(MessageOf(error));
    } catch (...) {
        ShowException("Unknown error");
    }
}

} // namespace ui
