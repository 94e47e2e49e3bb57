// The window program's start as its main() runs it, on a device library
// that is missing or lacks an operation (which one the test's environment
// decides: see CMakeLists.txt). The start shows the problem in an error box
// and ends with its own status before the window exists. The application
// object is the start's own, so this program has a plain test main.
#include "device/library.h"
#include "ui/Program.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> boxTexts;
int windowsShown = 0;

// Runs as the start creates its application object: from then on, every
// message box is read and dismissed as soon as it is shown.
void DismissBoxes() {
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxTexts.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    timer->start();
}

int StartTheProgram() {
    qAddPreRoutine(DismissBoxes);
    static char name[] = "ostrel-speedtest";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    return ui::RunWindowProgram(
        argc, argv, [](TForm1 &) { ++windowsShown; }, device::LoadDeviceLibrary);
}

TEST(WindowStart, WithoutTheDeviceLibraryShowsWhichFileIsMissing) {
    EXPECT_EQ(StartTheProgram(), ui::kNoDeviceLibraryStatus);
    EXPECT_EQ(windowsShown, 0);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_THAT(boxTexts[0],
                testing::StartsWith("The device library libkorvan.so.1 could not be loaded.\n"));
}

TEST(WindowStart, WithALibraryLackingAnOperationShowsWhichOne) {
    EXPECT_EQ(StartTheProgram(), ui::kNoDeviceLibraryStatus);
    EXPECT_EQ(windowsShown, 0);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_THAT(boxTexts[0],
                testing::MatchesRegex("The device library .*libkorvan.so.1 lacks 1 of the 14 "
                                      "operations that the tool calls: DIO_ReadAll\\."));
}

} // namespace
