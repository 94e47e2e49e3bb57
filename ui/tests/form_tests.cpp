// The window against the recording device library: its controls, its
// handlers, the settings it hands a run, and what it does while the C3
// test pumps events.
#include "recorder/recorder.h"
#include "test_support.h"

#include "device/korvan.h"
#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/MainUnit.h"

#include <QApplication>
#include <QFontInfo>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;
using speedtest::TSpeedTestId;
using testing::ElementsAre;
using ui_test::DismissMessageBoxes;
using ui_test::Lines;

// How many of the recorded calls were to the operation.
int CallsOf(std::string_view operation) {
    int count = 0;
    for (const std::string &call : recorder::Calls()) {
        count += call.rfind(std::string(operation) + "(", 0) == 0 ? 1 : 0;
    }
    return count;
}

// The kind of a control, in the words of the window's table.
QString KindOf(const QWidget *control) {
    if (qobject_cast<const QCheckBox *>(control) != nullptr) {
        return QStringLiteral("check box");
    }
    if (qobject_cast<const QPushButton *>(control) != nullptr) {
        return QStringLiteral("push button");
    }
    if (qobject_cast<const QPlainTextEdit *>(control) != nullptr) {
        return QStringLiteral("multi-line text box");
    }
    if (qobject_cast<const ui::TRadioGroup *>(control) != nullptr) {
        return QStringLiteral("radio group");
    }
    if (qobject_cast<const QLineEdit *>(control) != nullptr) {
        return QStringLiteral("single-line edit");
    }
    if (qobject_cast<const QLabel *>(control) != nullptr) {
        return QStringLiteral("label");
    }
    return QStringLiteral("other");
}

// A control's caption or text as the table gives it.
QString CaptionOf(const QWidget *control) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
        return button->text();
    }
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control)) {
        return memo->toPlainText();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(control)) {
        return group->title();
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(control)) {
        return edit->text();
    }
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        return label->text();
    }
    return {};
}

// The names of the window's controls in the order that Tab visits them,
// from Button1 round to it again; a radio group counts once for its items.
QStringList TabOrder(const TForm1 &form) {
    QStringList order;
    QWidget *widget = form.Button1;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            QWidget *control = widget;
            while (control->parentWidget() != &form) {
                control = control->parentWidget();
            }
            if (order.isEmpty() || order.back() != control->objectName()) {
                order.append(control->objectName());
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.Button1);
    return order;
}

// A window shown as at program start; the recording starts after its
// creation.
class TForm1Test : public testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        recorder::Reset();
    }

    TForm1 form;

    // Clicks the button the way a user would, near its left end, where a
    // check box has its box.
    static void Click(QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    }
};

TEST_F(TForm1Test, EveryControlIsAsTheTableGivesIt) {
    struct TRow {
        QString Name;
        QString Kind;
        QRect Geometry; // left, top, width, height
        QString Caption;
    };
    const TRow rows[] = {
        {"Button1", "push button", {8, 8, 723, 25}, "Speed Test USB"},
        {"Memo1", "multi-line text box", {184, 72, 547, 790}, ""},
        {"InitResetRadios", "radio group", {8, 40, 169, 65}, "Init/Reset CSA_Fast"},
        {"ButtonClear", "push button", {184, 40, 129, 25}, "&Clear Results"},
        {"ADBufRadios", "radio group", {8, 176, 169, 65}, "A/D Buffer"},
        {"cbDACDirect1", "check box", {48, 344, 97, 17}, "cbDACDirect1"},
        {"cbDIO_ReadAll1", "check box", {48, 368, 97, 17}, "cbDIO_ReadAll1"},
        {"cbDIO_WriteAll1", "check box", {48, 392, 97, 17}, "cbDIO_WriteAll1"},
        {"cbDACDirect2", "check box", {48, 416, 97, 17}, "cbDACDirect2"},
        {"cbGetScanV", "check box", {48, 440, 97, 17}, "cbGetScanV"},
        {"cbDACDirect3", "check box", {48, 488, 97, 17}, "cbDACDirect3"},
        {"cbGetFastScan", "check box", {48, 464, 97, 17}, "cbGetFastScan"},
        {"cbGenericWrite1", "check box", {48, 512, 97, 17}, "cbGenericWrite1"},
        {"cbCustomerTest", "check box", {48, 536, 97, 17}, "cbCustomerTest"},
        {"CheckBox1", "check box", {48, 312, 97, 17}, "All"},
        {"cbFWScan", "check box", {48, 560, 97, 17}, "cbFWScan"},
        {"cbFWCustomer", "check box", {48, 584, 97, 17}, "cbFWCustomer"},
        {"cbFWPCustomer", "check box", {48, 608, 97, 17}, "cbFWPCustomer"},
        {"LoopCountEdit", "single-line edit", {8, 136, 57, 21}, "1000"},
        {"Loop1Button", "push button", {72, 136, 49, 25}, "1"},
        {"Loop1000Button", "push button", {128, 136, 49, 25}, "1000"},
        {"cbC3Scan", "check box", {48, 632, 97, 17}, "cbC3Scan"},
        {"Label1", "label", {16, 120, 161, 17}, "Loop Count"},
    };

    QStringList names;
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        const auto *control = form.findChild<QWidget *>(row.Name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(KindOf(control), row.Kind);
        EXPECT_EQ(control->geometry(), row.Geometry);
        EXPECT_EQ(CaptionOf(control), row.Caption);
        EXPECT_TRUE(control->isVisible());
        if (row.Name != "Label1") {
            names.append(row.Name);
        }
    }
    EXPECT_EQ(TabOrder(form), names);
    EXPECT_EQ(form.Label1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.focusWidget(), form.Button1);
}

TEST_F(TForm1Test, StartsWithTheDefaultsOfTheTable) {
    EXPECT_EQ(form.windowTitle(), "Ostrel Family Sample Program");
    EXPECT_EQ(form.size(), QSize(740, 871));
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 11); // 8 points at 96 dpi
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

    for (QCheckBox *box : form.findChildren<QCheckBox *>()) {
        EXPECT_EQ(box->isChecked(), box == form.cbC3Scan) << box->objectName().toStdString();
    }
    EXPECT_EQ(form.InitResetRadios->Items(), QStringList({"Per 1000-Pass Test", "Global"}));
    EXPECT_EQ(form.InitResetRadios->ItemIndex(), 1);
    EXPECT_EQ(form.ADBufRadios->Items(), QStringList({"Static (Stack)", "Dynamic (Heap)"}));
    EXPECT_EQ(form.ADBufRadios->ItemIndex(), 1);

    EXPECT_FALSE(form.Memo1->isReadOnly());
    EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(form.Memo1->tabChangesFocus());
    EXPECT_EQ(form.ButtonClear->shortcut(), QKeySequence(QStringLiteral("Alt+C")));

    // The settings that a press of "Speed Test USB" would hand the run.
    const speedtest::TRunSettings settings = form.RunSettings();
    EXPECT_EQ(settings.LoopCount, 1000);
    EXPECT_EQ(settings.CsaMode, TCsaMode::csaGlobal);
    EXPECT_EQ(settings.AdBufferKind, TAdBufferKind::abDynamic);
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        EXPECT_EQ(settings.IsEnabled(test.Id), test.Id == TSpeedTestId::cbC3Scan);
    }
}

TEST_F(TForm1Test, ButtonAndMemoWidenWithTheWindowAndNothingGrowsInHeight) {
    form.resize(940, 1000);
    EXPECT_EQ(form.Button1->geometry(), QRect(8, 8, 923, 25));
    EXPECT_EQ(form.Memo1->geometry(), QRect(184, 72, 747, 790));
    EXPECT_EQ(form.ButtonClear->geometry(), QRect(184, 40, 129, 25));
    EXPECT_EQ(form.cbC3Scan->geometry(), QRect(48, 632, 97, 17));
    form.resize(600, 500);
    EXPECT_EQ(form.Button1->geometry(), QRect(8, 8, 583, 25));
    EXPECT_EQ(form.Memo1->geometry(), QRect(184, 72, 407, 790));
}

TEST_F(TForm1Test, IsCentredOnTheScreenWhenFirstShownWithItsTopOnTheScreen) {
    const QRect area = form.screen()->availableGeometry();
    const QRect window = form.frameGeometry();
    EXPECT_LE(std::abs(window.center().x() - area.center().x()), 1);
    if (window.height() <= area.height()) {
        EXPECT_LE(std::abs(window.center().y() - area.center().y()), 1);
    } else {
        EXPECT_EQ(window.top(), area.top()); // taller than the screen
    }
}

TEST(TForm1Create, ResetsTheAnalogOutputsOfTheOnlyDevice) {
    recorder::Reset();
    const TForm1 form;
    EXPECT_EQ(DeviceIndex, ONLY_DEVICE);
    EXPECT_THAT(recorder::Calls(), ElementsAre("DACDirect(-3, 0, 0)", "DACDirect(-3, 1, 0)",
                                               "DACSetBoardRange(-3, 0)"));
}

TEST(TForm1Create, OpensWhenThereIsNoDeviceAndEveryCallFails) {
    recorder::Script noDevice;
    noDevice.ResolvedDevice = NO_DEVICE;
    noDevice.Status = [](std::string_view, int) { return 0xFFFFFFFFu; };
    recorder::Reset(noDevice);
    TForm1 form;
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(recorder::Calls().size(), 3u);
    EXPECT_TRUE(Lines(form).isEmpty());
}

TEST_F(TForm1Test, AllTicksAndUnticksTheThirteenTestBoxesInOrder) {
    QStringList toggled;
    for (QCheckBox *box : form.TestBoxes()) {
        QObject::connect(box, &QCheckBox::toggled,
                         [&toggled, box] { toggled.append(box->objectName()); });
    }
    Click(form.CheckBox1);
    EXPECT_TRUE(form.CheckBox1->isChecked());
    for (QCheckBox *box : form.TestBoxes()) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(toggled.size(), 12); // cbC3Scan was ticked already

    toggled.clear();
    Click(form.CheckBox1);
    EXPECT_EQ(toggled, QStringList({"cbDACDirect1", "cbDIO_ReadAll1", "cbDIO_WriteAll1",
                                    "cbDACDirect2", "cbGetScanV", "cbDACDirect3", "cbGetFastScan",
                                    "cbGenericWrite1", "cbCustomerTest", "cbFWScan", "cbFWCustomer",
                                    "cbFWPCustomer", "cbC3Scan"}));

    // Ticking a test box by hand leaves "All" as it is.
    Click(form.cbGetScanV);
    EXPECT_TRUE(form.cbGetScanV->isChecked());
    EXPECT_FALSE(form.CheckBox1->isChecked());
}

TEST_F(TForm1Test, PresetButtonsPutTheirCaptionIntoTheLoopCount) {
    form.LoopCountEdit->setText(QStringLiteral("abc"));
    Click(form.Loop1Button);
    EXPECT_EQ(form.LoopCountEdit->text(), "1");
    EXPECT_EQ(form.RunSettings().LoopCount, 1);
    Click(form.Loop1000Button);
    EXPECT_EQ(form.LoopCountEdit->text(), "1000");
    EXPECT_EQ(form.RunSettings().LoopCount, 1000);
}

TEST_F(TForm1Test, ClearResultsEmptiesTheBoxAlsoThroughAltC) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Memo1Lines.AddLine("first");
    form.Memo1Lines.AddLine("second");
    Click(form.ButtonClear);
    EXPECT_TRUE(Lines(form).isEmpty());

    form.Memo1Lines.AddLine("third");
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    // A shortcut presses the button as the eye can follow, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Lines(form).isEmpty(); }));
    EXPECT_TRUE(recorder::Calls().empty());
}

TEST_F(TForm1Test, RunSettingsFollowTheRadioGroupsAndTheTestBoxes) {
    struct TCase {
        int InitResetIndex;
        int ADBufIndex;
        TCsaMode CsaMode;
        TAdBufferKind AdBufferKind;
    };
    const TCase cases[] = {
        {0, 0, TCsaMode::csaPerTest, TAdBufferKind::abStatic},
        {1, 1, TCsaMode::csaGlobal, TAdBufferKind::abDynamic},
        {-1, -1, TCsaMode::csaNone, TAdBufferKind::abDynamic},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "items " << c.InitResetIndex << ", " << c.ADBufIndex);
        form.InitResetRadios->SetItemIndex(c.InitResetIndex);
        form.ADBufRadios->SetItemIndex(c.ADBufIndex);
        const speedtest::TRunSettings settings = form.RunSettings();
        EXPECT_EQ(settings.CsaMode, c.CsaMode);
        EXPECT_EQ(settings.AdBufferKind, c.AdBufferKind);
    }

    // Each test box governs the catalogue entry of its name.
    const auto boxes = form.TestBoxes();
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        QCheckBox *box = boxes[speedtest::IndexOf(test.Id)];
        ASSERT_EQ(box->objectName().toStdString(), speedtest::SpeedTestName(test.Id));
        for (QCheckBox *other : boxes) {
            other->setChecked(other == box);
        }
        const speedtest::TRunSettings settings = form.RunSettings();
        for (const auto &entry : speedtest::SpeedTestCatalogue()) {
            EXPECT_EQ(settings.IsEnabled(entry.Id), entry.Id == test.Id)
                << box->objectName().toStdString() << " ticked";
        }
    }
}

TEST_F(TForm1Test, LoopCountIsTheTextAsAnIntegerModulo65536) {
    struct TCase {
        const char *Text;
        std::optional<int> LoopCount; // none: the text is not an integer
    };
    const TCase cases[] = {
        {"1000", 1000},        {"70000", 4464},       {"-1", 65535},      {"65536", 0},
        {"  25", 25},          {"$10", 16},           {"0x10000", 0},     {"$FFFFFFFF", 65535},
        {"25 ", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string("text: \"") + c.Text + "\"");
        form.LoopCountEdit->setText(QString::fromLatin1(c.Text));
        if (c.LoopCount) {
            EXPECT_EQ(form.RunSettings().LoopCount, *c.LoopCount);
        } else {
            try {
                form.RunSettings();
                ADD_FAILURE() << "no error";
            } catch (const speedtest::EConvertError &error) {
                EXPECT_EQ(error.what(),
                          "'" + std::string(c.Text) + "' is not a valid integer value");
            }
        }
    }
}

TEST_F(TForm1Test, ALoopCountThatIsNotAnIntegerIsReportedAndNothingRuns) {
    form.Memo1Lines.AddLine("an earlier line");
    form.LoopCountEdit->setText(QStringLiteral("abc"));

    const auto boxes = DismissMessageBoxes([&] { Click(form.Button1); });

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].Title, "ui_form_tests"); // this program's file name
    EXPECT_EQ(boxes[0].Text, "'abc' is not a valid integer value.");
    EXPECT_EQ(Lines(form), QStringList({"an earlier line"}));
    EXPECT_TRUE(recorder::Calls().empty());

    // The window works as before.
    Click(form.Loop1Button);
    EXPECT_TRUE(DismissMessageBoxes([&] { Click(form.Button1); }).empty());
    EXPECT_EQ(Lines(form).back(), "Testing complete");
}

TEST_F(TForm1Test, APressOfSpeedTestUsbIsRefusedWhileTheRunPumps) {
    form.LoopCountEdit->setText(QStringLiteral("3"));
    // The press comes in while the first C3 read's pump handles events.
    QTimer::singleShot(0, form.Button1, [this] { Click(form.Button1); });

    const auto boxes = DismissMessageBoxes([&] { Click(form.Button1); });

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CallsOf("ResolveDeviceIndex"), 1);
    EXPECT_EQ(CallsOf("GenericVendorRead"), 3);
    const QStringList lines = Lines(form);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[2], "Starting 3 loop C3 get-scan Test");
    EXPECT_THAT(lines[3].toStdString(), testing::StartsWith("Time taken for 3 loops of C3"));
    EXPECT_EQ(lines[7], "Testing complete");
    EXPECT_FALSE(form.Running());
}

TEST_F(TForm1Test, ClosingEndsTheRunAtOnceAndThenClosesTheWindow) {
    form.LoopCountEdit->setText(QStringLiteral("-1")); // 65535 reads, unless stopped
    QTimer::singleShot(0, &form, [this] { form.close(); });

    const auto boxes = DismissMessageBoxes([&] { Click(form.Button1); });

    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(CallsOf("GenericVendorRead"), 1);
    EXPECT_EQ(recorder::Calls().back().rfind("GenericVendorRead(", 0), 0u);
    EXPECT_EQ(Lines(form), QStringList({"", QString(32, QLatin1Char('*')),
                                        "Starting 65535 loop C3 get-scan Test"}));

    // Nothing is left of the run: shown again, the window runs as before.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.LoopCountEdit->setText(QStringLiteral("1"));
    Click(form.Button1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Lines(form).back(), "Testing complete");
}

TEST(ApplicationTitle, IsTheProgramFileNameCutAtItsFirstFullStop) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/ostrel-speedtest", "ostrel-speedtest"},
        {"/opt/tools/Project1.exe", "Project1"},
        {"/opt/v1.2/speed.test.bin", "speed"},
        {"relative/name", "name"},
        {"/opt/.hidden", ""},
    };
    for (const auto &[file, title] : cases) {
        EXPECT_EQ(ui::TitleFromProgramFile(file), title) << file.toStdString();
    }
    EXPECT_EQ(ui::ApplicationTitle(), "ui_form_tests");
}

TEST(ErrorReport, AddsAFullStopWhenTheLastCharacterSortsAfterIt) {
    const std::pair<QString, QString> cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Floating point division by zero", "Floating point division by zero."},
        {"Invalid floating point operation", "Invalid floating point operation."},
        {"ends in a digit 7", "ends in a digit 7."},
        {"ends in a slash /", "ends in a slash /."},
        {"ends in a full stop.", "ends in a full stop."},
        {"ends in a comma,", "ends in a comma,"},
        {"ends in a bang!", "ends in a bang!"},
        {"ends in a blank ", "ends in a blank "},
        {"", ""},
    };
    for (const auto &[message, shown] : cases) {
        EXPECT_EQ(ui::ReportedMessage(message), shown) << message.toStdString();
    }
}

TEST(ErrorReport, ShowsAnErrorBoxAndLetsTheCallerCarryOn) {
    bool after = false;
    const auto boxes = DismissMessageBoxes([&] {
        ui::HandleEvent([] { throw std::runtime_error("Floating point division by zero"); });
        after = true;
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].Title, "ui_form_tests");
    EXPECT_EQ(boxes[0].Text, "Floating point division by zero.");
    EXPECT_TRUE(after);
}

TEST(TRadioGroup, ItemIndexIsMinusOneWhenNoItemIsSelected) {
    ui::TRadioGroup group;
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItems({"a", "b", "c"});
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItemIndex(2);
    EXPECT_EQ(group.ItemIndex(), 2);
    group.Button(0)->click(); // as the user picks another item
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_FALSE(group.Button(2)->isChecked());
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItemIndex(1);
    EXPECT_EQ(group.ItemIndex(), 1);
    group.SetItemIndex(3); // past the items
    EXPECT_EQ(group.ItemIndex(), -1);
    group.SetItems({"x"});
    EXPECT_EQ(group.Items(), QStringList({"x"}));
    EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(TMemoLines, AddsEachLineAtTheEndIncludingEmptyOnes) {
    QPlainTextEdit memo;
    ui::TMemoLines lines(memo);
    lines.AddLine("");
    lines.AddLine("********");
    lines.AddLine("");
    EXPECT_EQ(lines.Lines(), QStringList({"", "********", ""}));

    // Text typed after the last line stays a line of its own.
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral("typed"));
    lines.AddLine("added");
    EXPECT_EQ(lines.Lines(), QStringList({"", "********", "", "typed", "added"}));
    EXPECT_TRUE(memo.textCursor().atEnd());

    lines.ClearLines();
    EXPECT_TRUE(lines.Lines().isEmpty());
    lines.AddLine("ünïcode µs");
    EXPECT_EQ(lines.Lines(), QStringList({QStringLiteral("ünïcode µs")}));
}

// Counts the paint events that reach a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++Paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(TMemoLines, ShowsEachLineAtOnceWithoutHandlingOtherEvents) {
    QPlainTextEdit memo;
    memo.resize(300, 200);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    ui::TMemoLines lines(memo);
    TPaintCounter counter;
    memo.viewport()->installEventFilter(&counter);
    bool otherEventHandled = false;
    QTimer::singleShot(0, &memo, [&otherEventHandled] { otherEventHandled = true; });

    lines.AddLine("Starting 1000 loop DACDirect Test");

    EXPECT_GE(counter.Paints, 1);
    EXPECT_FALSE(otherEventHandled);
    memo.viewport()->removeEventFilter(&counter);
}

} // namespace
