/*
 * Supplies the window's title, handles its pending events and shows its error box, which takes its
 * title and text from the helpers here.
 */
#include "ui/Application.h"

#include "speedtest/error_report.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace ui {

QString TitleFromProgramFile(const QString &programFile) {
    const QString name = QFileInfo(programFile).fileName();
    // The name "a.b.exe" gives "a"; without a full stop indexOf returns -1, and left(-1) keeps the
    // whole name.
    return name.left(name.indexOf(QLatin1Char('.')));
}

QString ApplicationTitle() {
    return TitleFromProgramFile(QCoreApplication::applicationFilePath());
}

QString ReportedMessage(const QString &message) {
    return QString::fromStdString(speedtest::ErrorReportText(message.toStdString()));
}

void ProcessMessages() {
    // Other event handlers, user input included, may run inside this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ShowException(const std::exception &error) {
    ShowException(QString::fromUtf8(error.what()));
}

void ShowException(const QString &message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ReportedMessage(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace ui
