#include "ui/Program.h"

#include "platform/terminal.h"
#include "ui/ErrorReport.h"
#include "ui/MainUnit.h"
#include "ui/Toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui {

namespace {

// The toolkit found no display: say so plainly, and how to run the tests
// without one. Nothing of the program has started yet, so it ends at once.
[[noreturn]] void ExitForNoDisplay(std::string_view detail) {
    std::fprintf(stderr,
                 "ostrel-speedtest: no display could be opened for the window (%s).\n"
                 "To run the tests without a window, use the headless runner: "
                 "ostrel-speedtest-cli --help\n",
                 platform::EscapedForTerminal(detail).c_str());
    std::fflush(stderr);
    std::_Exit(kNoDisplayExitStatus);
}

} // namespace

int RunWindowProgram(int argc, char *argv[], const std::function<void(TForm1 &)> &afterShow,
                     DeviceLibraryLoader loadDeviceLibrary) {
    const std::unique_ptr<Application> application = OpenApplication(argc, argv, ExitForNoDisplay);
    if (loadDeviceLibrary != nullptr) {
        if (const platform::Expected<device::DeviceLibrary> loaded = loadDeviceLibrary(); !loaded) {
            ShowErrorBox(ApplicationTitle(), loaded.Error().text);
            return kNoDeviceLibraryStatus;
        }
    }
    TForm1 Form1;
    Form1.Show();
    if (afterShow) {
        afterShow(Form1);
    }
    return application->Run();
}

} // namespace ui
