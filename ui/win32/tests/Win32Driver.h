#pragma once

// What the Win32 toolkit's tests do besides the behaviour tests' driver
// (ui/tests/Driver.h): a desktop of the test program's own and keyboard
// input as the user types it.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <initializer_list>

namespace ui_test {

// Moves the program's windows to a desktop of its own, where no other
// program's input reaches them and the keyboard goes to its windows only.
void UseOwnDesktop();

// Handles the pending messages until `done` holds, for at most two
// seconds; gives whether it held.
bool HandleMessagesUntil(const std::function<bool()> &done);

// Presses the keys in order, then releases them in reverse order, as the
// user types a combination (VK_MENU, 'C' for Alt+C), and handles the
// messages that this brings.
void TypeKeys(std::initializer_list<WORD> keys);

} // namespace ui_test
