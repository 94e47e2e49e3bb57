#include "bench/first_paint_signal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <unistd.h>

namespace bench {

namespace {

class FirstPaintWatcher : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Queued, so it runs after the whole window has been painted
            // and flushed, not in the middle of its first paint.
            QMetaObject::invokeMethod(
                this,
                [] {
                    const char shown = 's';
                    // A failed write leaves the timer without its signal;
                    // it reports that probe as never painted.
                    if (write(kShownDescriptor, &shown, 1) != 1) {
                        QCoreApplication::exit(1);
                        return;
                    }
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

void SignalWhenFirstPainted(QWidget &window) {
    window.installEventFilter(new FirstPaintWatcher(&window));
}

} // namespace bench
