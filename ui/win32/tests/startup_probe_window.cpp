// The window program as it starts (the device library loaded, FormCreate,
// the window shown), ending once the window is first painted.
#include "startup_probe.h"

#include "device/library.h"
#include "ui/Program.h"

int main(int argc, char *argv[]) {
    return ui::RunWindowProgram(
        argc, argv, [](TForm1 &) { startup_probe::ReportFirstPaintAndExit(); },
        device::LoadDeviceLibrary);
}
