// The window against the simulated device with no added time: runs from
// "Speed Test USB" into Memo1, and the division error of a loop count of 0.
#include "test_support.h"

#include "speedtest/catalogue.h"
#include "ui/MainUnit.h"

#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui_test::DismissMessageBoxes;
using ui_test::Lines;

const QString kAsterisks(32, QLatin1Char('*'));

class TForm1RunTest : public testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // Presses the button and gives the error boxes that came up.
    std::vector<ui_test::TShownBox> Press(QAbstractButton *button) {
        return DismissMessageBoxes([button] {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, button->height() / 2));
        });
    }

    TForm1 form;
};

// The lines of one run of every test with a loop count of 1, the figures
// as a pattern.
QStringList ExpectedRunOfEveryTestOnce() {
    QStringList lines = {QString(), kAsterisks};
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        lines.append("Starting 1" + QString::fromUtf8(test.StartSuffix.data(),
                                                      static_cast<int>(test.StartSuffix.size())));
        lines.append(
            "Time taken for 1" +
            QString::fromUtf8(test.ResultLabel.data(), static_cast<int>(test.ResultLabel.size())) +
            "<figure>ms per transaction (average)");
        lines.append("errors: 0");
        lines.append(QString());
    }
    lines.append(QString());
    lines.append("Testing complete");
    return lines;
}

// The lines with each figure replaced by "<figure>", once it has the form
// of the four-digit format.
QStringList WithoutFigures(QStringList lines) {
    static const QRegularExpression figure(
        QStringLiteral("(?<=was: )-?\\d+([.,]\\d+)?(E-?\\d+)?(?=ms per transaction)"));
    for (QString &line : lines) {
        line.replace(figure, QStringLiteral("<figure>"));
    }
    return lines;
}

TEST_F(TForm1RunTest, RunsEveryTickedTestIntoMemo1AndAppendsEachRun) {
    Press(form.CheckBox1);
    Press(form.Loop1Button);
    ASSERT_TRUE(Press(form.Button1).empty());
    const QStringList once = ExpectedRunOfEveryTestOnce();
    EXPECT_EQ(WithoutFigures(Lines(form)), once);

    ASSERT_TRUE(Press(form.Button1).empty());
    EXPECT_EQ(WithoutFigures(Lines(form)), once + once);

    Press(form.ButtonClear);
    EXPECT_TRUE(Lines(form).isEmpty());
    form.InitResetRadios->SetItemIndex(0);
    form.ADBufRadios->SetItemIndex(0);
    ASSERT_TRUE(Press(form.Button1).empty());
    EXPECT_EQ(WithoutFigures(Lines(form)), once);
}

TEST_F(TForm1RunTest, TheDefaultsRunTheC3TestAThousandTimes) {
    ASSERT_TRUE(Press(form.Button1).empty());
    const QStringList lines = WithoutFigures(Lines(form));
    EXPECT_EQ(lines, QStringList({"", kAsterisks, "Starting 1000 loop C3 get-scan Test",
                                  "Time taken for 1000 loops of C3 get-scan was: "
                                  "<figure>ms per transaction (average)",
                                  "errors: 0", "", "", "Testing complete"}));
}

TEST_F(TForm1RunTest, ALoopCountOf65536EndsInTheDivisionErrorReport) {
    form.Memo1Lines.AddLine("an earlier line");
    form.LoopCountEdit->setText(QStringLiteral("65536"));

    const auto boxes = Press(form.Button1);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].Title, "ui_run_tests");
    // No pass ran: the time taken is 0 unless the counter moved on between
    // the two readings.
    EXPECT_TRUE(boxes[0].Text == "Floating point division by zero." ||
                boxes[0].Text == "Invalid floating point operation.")
        << boxes[0].Text.toStdString();
    EXPECT_EQ(Lines(form),
              QStringList({"an earlier line", "", kAsterisks, "Starting 0 loop C3 get-scan Test"}));

    // The window works as before, below the lines already there.
    Press(form.Loop1Button);
    ASSERT_TRUE(Press(form.Button1).empty());
    const QStringList lines = Lines(form);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[3], "Starting 0 loop C3 get-scan Test");
    EXPECT_EQ(lines[6], "Starting 1 loop C3 get-scan Test");
    EXPECT_EQ(lines.back(), "Testing complete");
}

} // namespace
