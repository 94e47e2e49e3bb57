// A picture of the window under the offscreen platform after a run of its
// default tests on the simulated device, saved as a PNG.
#include "ui/tests/Driver.h"

#include "ui/MainUnit.h"
#include "ui/qt/QtForm.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowScreenshot, ShowsTheWindowAfterARunOfTheDefaults) {
    TForm1 form;
    ui_test::ShowForm(form);
    const auto boxes = ui_test::DismissMessageBoxes([&] { ui_test::Click(*form.Button1); });
    ASSERT_TRUE(boxes.empty());
    ASSERT_EQ(form.Memo1->Lines().back(), "Testing complete");

    QWidget &window = ui::qt::WidgetOf(form.Window());
    const QString path = QStringLiteral(OSTREL_SCREENSHOT_PATH);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(window.grab().save(path, "PNG"));

    // What was saved is the window as drawn: its client area, the results
    // box in the base colour, the rest in the button face.
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    image.setDevicePixelRatio(1);
    const qreal scale = window.devicePixelRatioF();
    EXPECT_EQ(image.size(), window.size() * scale);
    const auto pixel = [&](int x, int y) {
        return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // Near the results box's bottom, which the screen's height decides.
    const QWidget &memo = ui::qt::WidgetOf(*form.Memo1);
    const int nearBottom = memo.geometry().bottom() - 10;
    EXPECT_EQ(pixel(500, nearBottom), memo.palette().color(QPalette::Base));
    EXPECT_EQ(pixel(memo.x() - 10, nearBottom), window.palette().color(QPalette::Window));
    // Text of the first result lines, darker than the box behind it.
    bool text = false;
    for (int x = 190; x < 500 && !text; ++x) {
        for (int y = 75; y < 140 && !text; ++y) {
            text = pixel(x, y).lightness() < 128;
        }
    }
    EXPECT_TRUE(text);
}

} // namespace
