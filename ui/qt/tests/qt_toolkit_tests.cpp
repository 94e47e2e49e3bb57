// What only the Qt side of the window does: the widgets that the control
// table becomes (kind, place, caption, tab order), the form's own look,
// anchoring and the fit on a short screen, Alt+C, the radio group and memo widgets.
#include "recorder/recorder.h"
#include "ui/tests/Driver.h"

#include "speedtest/catalogue.h"
#include "ui/MainUnit.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtForm.h"
#include "ui/tests/FormLook.h"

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
std::string KindOf(const QWidget *control) {
    using ui::ControlKind;
    using ui_test::KindName;
    if (qobject_cast<const QCheckBox *>(control) != nullptr) {
        return std::string(KindName(ControlKind::checkBox));
    }
    if (qobject_cast<const QPushButton *>(control) != nullptr) {
        return std::string(KindName(ControlKind::pushButton));
    }
    if (qobject_cast<const QPlainTextEdit *>(control) != nullptr) {
        return std::string(KindName(ControlKind::memo));
    }
    if (dynamic_cast<const ui::qt::RadioGroupBox *>(control) != nullptr) {
        return std::string(KindName(ControlKind::radioGroup));
    }
    if (qobject_cast<const QLineEdit *>(control) != nullptr) {
        return std::string(KindName(ControlKind::edit));
    }
    if (qobject_cast<const QLabel *>(control) != nullptr) {
        return std::string(KindName(ControlKind::label));
    }
    return "other";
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
    std::vector<ui_test::ShownControl> shown;
    for (const QWidget *control :
         window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect geometry = control->geometry();
        shown.push_back({control->objectName().toStdString(),
                         KindOf(control),
                         {geometry.x(), geometry.y(), geometry.width(), geometry.height()},
                         CaptionOf(control).toStdString(),
                         control->isVisible()});
    }
    ui_test::ExpectControlsAsDefined(shown, {window.width(), window.height()}, ui::kDesignDpi);

    QWidget &first = Named<QWidget>("Button1");
    QStringList tabOrder;
    for (const std::string &name : ui_test::ExpectedTabOrder()) {
        tabOrder.append(QString::fromStdString(name));
    }
    EXPECT_EQ(TabOrder(window, &first), tabOrder);
    EXPECT_EQ(Named<QLabel>("Label1").focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.focusWidget(), &first);
}

TEST_F(QtFormTest, HasTheCaptionSizeFontAndBackgroundOfTheForm) {
    EXPECT_EQ(window.windowTitle(), "Ostrel Family Sample Program");
    EXPECT_EQ(window.width(), 740); // and as tall as the screen lets it be: see below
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
    // Shorter than the table, the memo ends 9 pixels above the bottom.
    window.resize(600, 500);
    EXPECT_EQ(Named<QWidget>("Button1").geometry(), QRect(8, 8, 583, 25));
    EXPECT_EQ(Named<QWidget>("Memo1").geometry(), QRect(184, 72, 407, 419));
}

// The offscreen platform's screen is shorter than the window: the window
// fits it, centred across, and the results box ends above the bottom edge
// as it does on a larger screen, so the lines it shows last stay in view.
TEST_F(QtFormTest, OnAScreenShorterThanTheWindowItFitsTheScreenWithAllInView) {
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const int frameHeight = frame.height() - window.height();
    ASSERT_LT(area.height(), TForm1::ClientHeight + frameHeight) << "a tall screen";

    EXPECT_EQ(frame.top(), area.top());
    EXPECT_EQ(frame.bottom(), area.bottom());
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_EQ(window.width(), TForm1::ClientWidth);

    const QRect memo = Named<QWidget>("Memo1").geometry();
    EXPECT_EQ(memo.top() + memo.height(), window.height() - 9);
    EXPECT_EQ(Named<QWidget>("cbC3Scan").geometry(), QRect(48, 632, 97, 17));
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
