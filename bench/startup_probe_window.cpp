// The window program's own start, which tells the start-up timer when its
// window has first been painted and then ends.
#include "bench/first_paint_signal.h"
#include "ui/Program.h"

int main(int argc, char *argv[]) {
    return ui::RunWindowProgram(argc, argv, &bench::SignalWhenFirstPainted);
}
