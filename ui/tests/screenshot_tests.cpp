// A picture of the window under the offscreen platform after a run of its
// default tests on the simulated device, saved as a PNG.
#include "test_support.h"

#include "ui/MainUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowScreenshot, ShowsTheWindowAfterARunOfTheDefaults) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto boxes = ui_test::DismissMessageBoxes([&] { form.Button1->click(); });
    ASSERT_TRUE(boxes.empty());
    ASSERT_EQ(ui_test::Lines(form).back(), "Testing complete");

    const QString path = QStringLiteral(OSTREL_SCREENSHOT_PATH);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(form.grab().save(path, "PNG"));

    // What was saved is the window as drawn: its client area, the results
    // box in the base colour, the rest in the button face.
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    image.setDevicePixelRatio(1);
    const qreal scale = form.devicePixelRatioF();
    EXPECT_EQ(image.size(), QSize(TForm1::ClientWidth, TForm1::ClientHeight) * scale);
    const auto pixel = [&](int x, int y) {
        return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    EXPECT_EQ(pixel(500, 800), form.Memo1->palette().color(QPalette::Base));
    EXPECT_EQ(pixel(100, 700), form.palette().color(QPalette::Window));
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
