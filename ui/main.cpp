/*
 * Starts the window program with the device library's loader and no after-show callback.
 */
#include "device/library.h"
#include "ui/Program.h"

int main(int argc, char *argv[]) {
    return ui::RunWindowProgram(argc, argv, {}, device::LoadDeviceLibrary);
}
