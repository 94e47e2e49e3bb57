#include "ui/Program.h"

#include "ui/MainUnit.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

#if defined(__unix__) && !defined(__APPLE__)
bool IsSet(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}
#endif

// On X11 and Wayland desktops the toolkit aborts when there is no display
// to connect to; this tells the user plainly instead. A platform named on
// the command line or in QT_QPA_PLATFORM (offscreen, for one) needs none.
bool DisplayMayExist(int argc, char *argv[]) {
#if defined(__unix__) && !defined(__APPLE__)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
#else
    static_cast<void>(argc);
    static_cast<void>(argv);
    return true;
#endif
}

} // namespace

int RunWindowProgram(int argc, char *argv[], const std::function<void(QWidget &)> &afterShow) {
    if (!DisplayMayExist(argc, argv)) {
        std::fputs("ostrel-speedtest: no display to show the window on "
                   "(DISPLAY and WAYLAND_DISPLAY are not set)\n",
                   stderr);
        return EXIT_FAILURE;
    }
    QApplication Application(argc, argv);
    TForm1 Form1;
    Form1.show();
    if (afterShow) {
        afterShow(Form1);
    }
    return QApplication::exec();
}

} // namespace ui
