#pragma once

#include <functional>

class TForm1;

namespace ui {

// The program's start: the application object, the main window created and
// shown, then the message loop until the window closes; returns the exit
// status. `afterShow`, when given, is called with the window once it has
// been shown and before the loop starts, so a caller can watch the window
// come up (the start-up benchmark does).
int RunWindowProgram(int argc, char *argv[], const std::function<void(TForm1 &)> &afterShow = {});

} // namespace ui
