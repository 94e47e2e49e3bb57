// The baseline of the start-up benchmark: the least a Qt Widgets program
// does to show a window of the window program's size with one line of
// text. It tells the start-up timer when its window has first been painted
// and then ends.
#include "bench/first_paint_signal.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(740, 871);
    QLabel text(QStringLiteral("Hello world!"), &window);
    text.move(8, 8);
    window.show();
    bench::SignalWhenFirstPainted(window);
    return QApplication::exec();
}
