// The window program as it starts (the simulated device, FormCreate, the
// window shown), ending once the window is first painted.
#include "startup_probe.h"

#include "ui/Program.h"

int main(int argc, char *argv[]) {
    return ui::RunWindowProgram(argc, argv,
                                [](TForm1 &) { startup_probe::ReportFirstPaintAndExit(); });
}
