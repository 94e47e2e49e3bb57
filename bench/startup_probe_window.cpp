// The window program's own start, which tells the start-up timer when its
// window has first been painted and then ends.
#include "bench/first_paint_signal.h"
#include "device/library.h"
#include "ui/MainUnit.h"
#include "ui/Program.h"
#include "ui/qt/QtForm.h"

int main(int argc, char *argv[]) {
    return ui::RunWindowProgram(
        argc, argv,
        [](TForm1 &form) { bench::SignalWhenFirstPainted(ui::qt::WidgetOf(form.Window())); },
        device::LoadDeviceLibrary);
}
