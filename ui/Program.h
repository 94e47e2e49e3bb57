#pragma once

#include "device/library.h"
#include "platform/expected.h"

#include <functional>
#include <optional>
#include <string>

class TForm1;

namespace ui {

// Exit status when the toolkit finds no display to show the window on.
inline constexpr int kNoDisplayExitStatus = 5;

// Exit status when the device library is missing or lacks operations.
inline constexpr int kNoDeviceLibraryStatus = 6;

// Loads the device library: the library now in use, or the problem as
// text for the user (device::LoadDeviceLibrary).
using DeviceLibraryLoader = platform::Expected<device::DeviceLibrary> (*)();

// The program's start: the application object, the device library loaded
// (by `loadDeviceLibrary`, when given; its problem, if any, is shown in an
// error box and ends the program with kNoDeviceLibraryStatus before the
// window exists, since creating it calls the library), the main window
// created and shown, then the message loop until the window closes; returns
// the exit status, 0 once the window has been closed. When no display can
// be opened it says so on standard error and ends with
// kNoDisplayExitStatus. `afterShow`, when given, is called with the window
// once it has been shown and before the loop starts, so a caller can watch
// the window come up (the start-up benchmark does).
int RunWindowProgram(int argc, char *argv[], const std::function<void(TForm1 &)> &afterShow = {},
                     DeviceLibraryLoader loadDeviceLibrary = nullptr);

} // namespace ui
