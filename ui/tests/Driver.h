#pragma once

// What the window's behaviour tests do as a user would, for whichever
// toolkit the build has: each toolkit's tests folder implements these
// (and the test programs' main, which sets the toolkit up).

#include "ui/MainUnit.h"

#include <functional>
#include <string>
#include <vector>

namespace ui_test {

// An error box as it was shown.
struct ShownBox {
    bool errorIcon;
    std::string title;
    std::string text;
};

// Shows the window and waits until it is on the screen.
void ShowForm(TForm1 &form);

// Whether the window is shown.
bool IsShown(const TForm1 &form);

// Clicks the control as a user does, near its left end, where a check box
// has its box.
void Click(ui::Control &control);

// Runs the action once the toolkit next handles pending events.
void Later(std::function<void()> action);

// Runs the action and dismisses every message box that it shows, so that
// no box waits for a user; gives the boxes in the order they came.
std::vector<ShownBox> DismissMessageBoxes(const std::function<void()> &action);

} // namespace ui_test
