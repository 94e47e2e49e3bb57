// A second point of comparison for the start-up benchmark: an empty window,
// with no text, so the toolkit never loads its font database. The floor of
// a Qt Widgets program that shows a window at all. It tells the start-up
// timer when its window has first been painted and then ends.
#include "bench/first_paint_signal.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(740, 871);
    window.show();
    bench::SignalWhenFirstPainted(window);
    return QApplication::exec();
}
