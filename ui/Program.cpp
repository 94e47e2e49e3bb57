#include "ui/Program.h"

#include "ui/MainUnit.h"
#include "ui/Toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui {

namespace {

// The toolkit found no display: say so plainly, and how to run the tests
// without one.
[[noreturn]] void ExitForNoDisplay(std::string_view detail) {
    std::fprintf(stderr, "ostrel-speedtest: no display to show the window on (%.*s)\n",
                 static_cast<int>(detail.size()), detail.data());
    std::_Exit(EXIT_FAILURE);
}

} // namespace

int RunWindowProgram(int argc, char *argv[], const std::function<void(TForm1 &)> &afterShow) {
    const std::unique_ptr<Application> application = OpenApplication(argc, argv, ExitForNoDisplay);
    TForm1 Form1;
    Form1.Show();
    if (afterShow) {
        afterShow(Form1);
    }
    return application->Run();
}

} // namespace ui
