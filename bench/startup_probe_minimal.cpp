// The baseline of the start-up benchmark: the smallest Qt Widgets program
// that shows a window with text in it, a "Hello world!" button. Text is
// what makes the toolkit load its font database, which every real window
// pays for. It tells the start-up timer when its window has first been
// painted and then ends.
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
