#pragma once

#include <functional>

class QWidget;

namespace ui {

// The program's start: the application object, the main window created and
// shown, then the message loop until the window closes; returns the exit
// status. `afterShow`, when given, is called with the window once show() has
// returned and before the loop starts, so a caller can watch the window
// come up (the start-up benchmark does).
int RunWindowProgram(int argc, char *argv[], const std::function<void(QWidget &)> &afterShow = {});

} // namespace ui
