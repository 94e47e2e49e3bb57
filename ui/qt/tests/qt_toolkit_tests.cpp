// What only the Qt side of the window does: the widgets that the control
// table becomes (kind, place, caption, tab order), the form's own look,
// anchoring and centring, Alt+C, the radio group and memo widgets.
#include "recorder/recorder.h"
#include "ui/tests/Driver.h"

#include "speedtest/catalogue.h"
#include "ui/MainUnit.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Texts in test failures read as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using ui::qt::WidgetOf;

// The kind of a widget, in the words of the window's table.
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
    if (dynamic_cast<const ui::qt::RadioGroupBox *>(control) != nullptr) {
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

// A widget's caption or text as the table gives it.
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
QStringList TabOrder(QWidget &window, QWidget *first) {
    QStringList order;
    QWidget *widget = first;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            QWidget *control = widget;
            while (control->parentWidget() != &window) {
                control = control->parentWidget();
            }
            if (order.isEmpty() || order.back() != control->objectName()) {
                order.append(control->objectName());
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    return order;
}

class QtFormTest : public testing::Test {
protected:
    void SetUp() override {
        ui_test::ShowForm(form);
        recorder::Reset();
    }

    TForm1 form;
    QWidget &window = WidgetOf(form.Window());

    template <class Widget> Widget &Named(const char *name) {
        auto *widget =
            window.findChild<Widget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
};

TEST_F(QtFormTest, EveryControlIsAsTheTableGivesIt) {
    struct Row {
        QString name;
        QString kind;
        QRect geometry; // left, top, width, height
        QString caption;
    };
    const Row rows[] = {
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
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const auto *control = window.findChild<QWidget *>(row.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(KindOf(control), row.kind);
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_EQ(CaptionOf(control), row.caption);
        EXPECT_TRUE(control->isVisible());
        if (row.name != "Label1") {
            names.append(row.name);
        }
    }
    EXPECT_EQ(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(),
              std::ssize(rows));
    QWidget &first = Named<QWidget>("Button1");
    EXPECT_EQ(TabOrder(window, &first), names);
    EXPECT_EQ(Named<QLabel>("Label1").focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.focusWidget(), &first);
}

TEST_F(QtFormTest, HasTheCaptionSizeFontAndBackgroundOfTheForm) {
    EXPECT_EQ(window.windowTitle(), "Ostrel Family Sample Program");
    EXPECT_EQ(window.size(), QSize(740, 871));
    EXPECT_EQ(window.font().family(), "MS Sans Serif");
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_EQ(QFontInfo(window.font()).pixelSize(), 11); // 8 points at 96 dpi
    EXPECT_EQ(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));

    auto &memo = Named<QPlainTextEdit>("Memo1");
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(memo.tabChangesFocus());
    EXPECT_EQ(Named<QPushButton>("ButtonClear").shortcut(), QKeySequence(QStringLiteral("Alt+C")));
}

// A caption as drawn: "&" marks the shortcut and is not shown, "&&" shows one.
QString ShownCaption(QString caption) {
    caption.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return caption;
}

// The room that a widget's style gives its caption or text, and that text.
struct CaptionRoom {
    QString text;
    QRect room;
};

std::optional<CaptionRoom> CaptionRoomOf(const QWidget &widget) {
    const QStyle &style = *widget.style();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool isCheck = qobject_cast<const QCheckBox *>(button) != nullptr;
        const bool isRadio = qobject_cast<const QRadioButton *>(button) != nullptr;
        const QStyle::SubElement contents = isCheck   ? QStyle::SE_CheckBoxContents
                                            : isRadio ? QStyle::SE_RadioButtonContents
                                                      : QStyle::SE_PushButtonContents;
        return CaptionRoom{ShownCaption(button->text()),
                           style.subElementRect(contents, &option, button)};
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(&widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = group->alignment();
        // The label's rectangle is the title's own size, placed in the frame;
        // the frame's width less its margins is the room.
        const QRect label =
            style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        return CaptionRoom{
            ShownCaption(group->title()),
            QRect(label.left(), label.top(), group->width() - 2 * label.left(), label.height())};
    }
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        return CaptionRoom{label->text(), label->contentsRect()};
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(&widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = style.pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = style.subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        return CaptionRoom{edit->text(), contents.marginsRemoved(margins).adjusted(2, 1, -2, -1)};
    }
    return std::nullopt;
}

// With the face that the window actually uses, every caption fits the room
// its control has for it: none is cut off.
TEST_F(QtFormTest, EveryCaptionFitsItsControlWithTheFaceUsed) {
    const QFontInfo face(window.font());
    SCOPED_TRACE("face used: " + face.family().toStdString() + ", " +
                 std::to_string(face.pixelSize()) + " px");
    int measured = 0;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        const std::optional<CaptionRoom> caption = CaptionRoomOf(*widget);
        if (!caption || caption->text.isEmpty()) {
            continue;
        }
        ++measured;
        const QFontMetrics metrics(widget->font());
        EXPECT_LE(metrics.horizontalAdvance(caption->text), caption->room.width())
            << widget->objectName().toStdString() << " \"" << caption->text.toStdString() << "\"";
        EXPECT_LE(metrics.height(), caption->room.height() + 2)
            << widget->objectName().toStdString() << " \"" << caption->text.toStdString() << "\"";
    }
    // The 22 captioned controls and the four radio items.
    EXPECT_EQ(measured, 26);
}

TEST_F(QtFormTest, ButtonAndMemoWidenWithTheWindowAndNothingGrowsInHeight) {
    window.resize(940, 1000);
    EXPECT_EQ(Named<QWidget>("Button1").geometry(), QRect(8, 8, 923, 25));
    EXPECT_EQ(Named<QWidget>("Memo1").geometry(), QRect(184, 72, 747, 790));
    EXPECT_EQ(Named<QWidget>("ButtonClear").geometry(), QRect(184, 40, 129, 25));
    EXPECT_EQ(Named<QWidget>("cbC3Scan").geometry(), QRect(48, 632, 97, 17));
    window.resize(600, 500);
    EXPECT_EQ(Named<QWidget>("Button1").geometry(), QRect(8, 8, 583, 25));
    EXPECT_EQ(Named<QWidget>("Memo1").geometry(), QRect(184, 72, 407, 790));
}

TEST_F(QtFormTest, IsCentredOnTheScreenWhenFirstShownWithItsTopOnTheScreen) {
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    if (frame.height() <= area.height()) {
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
    } else {
        EXPECT_EQ(frame.top(), area.top()); // taller than the screen
    }
}

TEST_F(QtFormTest, AllSetsTheTestBoxesInItsOrder) {
    QStringList toggled;
    for (const auto &test : speedtest::SpeedTestCatalogue()) {
        auto *box = static_cast<QCheckBox *>(&WidgetOf(form.TestBox(test.Id)));
        QObject::connect(box, &QCheckBox::toggled,
                         [&toggled, box] { toggled.append(box->objectName()); });
    }
    ui_test::Click(*form.CheckBox1);
    EXPECT_EQ(toggled.size(), 12); // cbC3Scan was ticked already
    toggled.clear();
    ui_test::Click(*form.CheckBox1);
    EXPECT_EQ(toggled, QStringList({"cbDACDirect1", "cbDIO_ReadAll1", "cbDIO_WriteAll1",
                                    "cbDACDirect2", "cbGetScanV", "cbDACDirect3", "cbGetFastScan",
                                    "cbGenericWrite1", "cbCustomerTest", "cbFWScan", "cbFWCustomer",
                                    "cbFWPCustomer", "cbC3Scan"}));
}

TEST_F(QtFormTest, AltCClearsTheResults) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    form.Memo1->AddLine("first");
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // A shortcut presses the button as the eye can follow, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Memo1->Lines().empty(); }));
    EXPECT_TRUE(recorder::Calls().empty());
}

TEST_F(QtFormTest, TheErrorBoxIsTitledWithTheProgramAndHasTheErrorIcon) {
    form.LoopCountEdit->SetText("abc");
    const auto boxes = ui_test::DismissMessageBoxes([&] { ui_test::Click(*form.Button1); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(boxes[0].title, "ui_qt_toolkit_tests");
}

// A text that looks like markup shows as typed: the box never renders it.
TEST(QtErrorBox, ShowsItsTextLiterally) {
    std::vector<Qt::TextFormat> formats;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&formats] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            formats.push_back(box->textFormat());
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
    ui::ShowErrorBox("title", "'<b>bold</b><h1>BIG</h1>' is not a valid integer value.");
    timer.stop();
    EXPECT_THAT(formats, testing::ElementsAre(Qt::PlainText));
}

TEST(QtRadioGroup, ItemIndexIsMinusOneWhenNoItemIsSelected) {
    ui::qt::RadioGroupBox group;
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

TEST_F(QtFormTest, MemoAddsEachLineAtTheEndIncludingEmptyOnes) {
    ui::Memo &lines = *form.Memo1;
    auto &memo = Named<QPlainTextEdit>("Memo1");
    lines.AddLine("");
    lines.AddLine("********");
    lines.AddLine("");
    EXPECT_THAT(lines.Lines(), testing::ElementsAre("", "********", ""));

    // Text typed after the last line stays a line of its own.
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral("typed"));
    lines.AddLine("added");
    EXPECT_THAT(lines.Lines(), testing::ElementsAre("", "********", "", "typed", "added"));
    EXPECT_TRUE(memo.textCursor().atEnd());

    lines.ClearLines();
    EXPECT_TRUE(lines.Lines().empty());
    lines.AddLine("ünïcode µs");
    EXPECT_THAT(lines.Lines(), testing::ElementsAre("ünïcode µs"));
}

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(QtFormTest, MemoShowsEachLineAtOnceWithoutHandlingOtherEvents) {
    auto &memo = Named<QPlainTextEdit>("Memo1");
    PaintCounter counter;
    memo.viewport()->installEventFilter(&counter);
    bool otherEventHandled = false;
    QTimer::singleShot(0, &memo, [&otherEventHandled] { otherEventHandled = true; });

    form.Memo1->AddLine("Starting 1000 loop DACDirect Test");

    EXPECT_GE(counter.paints, 1);
    EXPECT_FALSE(otherEventHandled);
    memo.viewport()->removeEventFilter(&counter);
}

} // namespace
