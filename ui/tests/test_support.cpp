#include "test_support.h"

#include <QApplication>
#include <QTimer>

namespace ui_test {

std::vector<TShownBox> DismissMessageBoxes(const std::function<void()> &action) {
    std::vector<TShownBox> boxes;
    // A modal box runs its own event loop, in which this timer fires.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes.push_back({box->icon(), box->windowTitle(), box->text()});
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
    action();
    timer.stop();
    return boxes;
}

} // namespace ui_test
