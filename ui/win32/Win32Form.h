#pragma once

// The windows behind the toolkit interface, for what only the Win32 side
// checks or measures (its tests, the start-up benchmark).

#include "ui/Toolkit.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ui::win32 {

// The form's top-level window; its controls are its child windows, in tab
// order.
HWND HandleOf(const FormWindow &window);

// The main window of a control (a radio group's box).
HWND HandleOf(const Control &control);

// The pixels per inch of the window's monitor, as the window is scaled to.
int DpiOf(HWND window);

} // namespace ui::win32
