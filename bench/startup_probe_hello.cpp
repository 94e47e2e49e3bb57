// A point of comparison for the start-up benchmark: the classic smallest Qt
// Widgets program, a "Hello world!" button as the window, at its own small
// size. It tells the start-up timer when its window has first been painted
// and then ends.
#include "bench/first_paint_signal.h"

#include <QApplication>
#include <QPushButton>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QPushButton window(QStringLiteral("Hello world!"));
    window.show();
    bench::SignalWhenFirstPainted(window);
    return QApplication::exec();
}
