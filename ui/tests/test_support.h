#pragma once

#include "ui/MainUnit.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

// Texts in test failures read as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace ui_test {

// A message box as it was shown.
struct TShownBox {
    QMessageBox::Icon Icon;
    QString Title;
    QString Text;
};

// Runs the action and dismisses every message box that it shows, so that
// no box waits for a user; gives the boxes in the order they came.
std::vector<TShownBox> DismissMessageBoxes(const std::function<void()> &action);

// The lines of Memo1 as the run added them.
inline QStringList Lines(const TForm1 &form) {
    return form.Memo1Lines.Lines();
}

} // namespace ui_test
