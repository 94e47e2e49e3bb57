#pragma once

#include <functional>

class TForm1;

namespace ui {

// The program's start: the application object, the main window created and
// shown, then the message loop until the window closes; returns the exit
// status, 0 once the window has been closed. When no display can be opened
// it says so on standard error and ends with kNoDisplayExitStatus. `afterShow`, when given, is
// called with the window once it has been shown and before the loop starts, so a caller can watch
// the window come up (the start-up benchmark does). Exit status when the toolkit finds no display
// to show the window on.
inline constexpr int kNoDisplayExitStatus = 5;

int RunWindowProgram(int argc, char *argv[], const std::function<void(TForm1 &)> &afterShow = {});

} // namespace ui
