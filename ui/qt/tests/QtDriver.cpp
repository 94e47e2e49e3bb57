// The behaviour tests' user on Qt, under the offscreen platform.
#include "ui/qt/QtForm.h"
#include "ui/tests/Driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace ui_test {

void ShowForm(TForm1 &form) {
    QWidget &window = ui::qt::WidgetOf(form.Window());
    window.show();
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

bool IsShown(const TForm1 &form) {
    return ui::qt::WidgetOf(form.Window()).isVisible();
}

void Click(ui::Control &control) {
    QWidget &widget = ui::qt::WidgetOf(control);
    // Six pixels in from the left lands on the 13-pixel indicator of a check box, not on empty
    // room beyond its caption.
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(6, widget.height() / 2));
}

void Later(std::function<void()> action) {
    // Runs once the event loop next handles timers, never inside this call; it needs the
    // application object to exist.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

std::vector<ShownBox> DismissMessageBoxes(const std::function<void()> &action) {
    std::vector<ShownBox> boxes;
    // A modal box runs its own event loop, in which this timer fires.
    QTimer timer;
    timer.setInterval(0);
    // The timer keeps firing, so boxes that the action opens one after another are each recorded;
    // a tick with no message box does nothing.
    QObject::connect(&timer, &QTimer::timeout, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            const QByteArray title = box->windowTitle().toUtf8();
            const QByteArray text = box->text().toUtf8();
            boxes.push_back({box->icon() == QMessageBox::Critical,
                             std::string(title.constData(), static_cast<std::size_t>(title.size())),
                             std::string(text.constData(), static_cast<std::size_t>(text.size()))});
            // Ends the box's own event loop, which lets the action continue.
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
    action();
    timer.stop();
    return boxes;
}

} // namespace ui_test
