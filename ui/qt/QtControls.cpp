/*
 * Wraps Qt widgets as the toolkit's controls. The constructors create a widget under the form,
 * hand it to the QtControl base and then cast what Widget() returns, so the base has to be
 * initialised before the typed reference. The parent widget owns the Qt objects; the wrappers only
 * refer to them. Clicks on push buttons and check boxes pass through Clicked() to the handler held
 * in the base, and text crosses between the toolkit and Qt as UTF-8.
 */
#include "ui/qt/QtControls.h"

#include "ui/Layout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>
#include <limits>

namespace ui::qt {

namespace {

// Creates the widget of a table row, named; the form places it.
template <class Widget> Widget &Create(const ControlDef &def, QWidget &parent) {
    auto *widget = new Widget(&parent);
    widget->setObjectName(ToQString(def.name));
    return *widget;
}

} // namespace

// The length is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string FromQString(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

QtPushButton::QtPushButton(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<QPushButton>(def, parent)),
      button_(static_cast<QPushButton &>(Widget())) {
    button_.setText(ToQString(def.caption));
    // The lambda holds this, so the wrapper must stay alive, at the same address, while the button
    // can still be clicked.
    QObject::connect(&button_, &QPushButton::clicked, [this] { Clicked(); });
}

std::string QtPushButton::Caption() const {
    return FromQString(button_.text());
}

QtCheckBox::QtCheckBox(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<QCheckBox>(def, parent)),
      box_(static_cast<QCheckBox &>(Widget())) {
    box_.setText(ToQString(def.caption));
    box_.setChecked(def.checked);
    // Connected to clicked, not toggled, so SetChecked() changes the box without running the click
    // handler.
    QObject::connect(&box_, &QCheckBox::clicked, [this] { Clicked(); });
}

bool QtCheckBox::Checked() const {
    return box_.isChecked();
}

void QtCheckBox::SetChecked(bool checked) {
    box_.setChecked(checked);
}

RadioGroupBox::RadioGroupBox(QWidget *parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {}

QStringList RadioGroupBox::Items() const {
    QStringList items;
    for (const QRadioButton *button : buttons_) {
        items.append(button->text());
    }
    return items;
}

void RadioGroupBox::SetItems(const QStringList &items) {
    // Deleting a button also takes it out of group_ and off the box, so the new items can be
    // numbered from 0 again.
    for (QRadioButton *button : buttons_) {
        delete button;
    }
    buttons_.clear();
    for (const QString &item : items) {
        auto *button = new QRadioButton(item, this);
        // The id is the button's position in buttons_, which lets ItemIndex() return checkedId()
        // directly: the third item gets id 2, and no checked button gives -1.
        group_->addButton(button, static_cast<int>(buttons_.size()));
        buttons_.push_back(button);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
    }
    ArrangeButtons();
}

int RadioGroupBox::ItemIndex() const {
    return group_->checkedId();
}

void RadioGroupBox::SetItemIndex(int index) {
    if (index >= 0 && index < static_cast<int>(buttons_.size())) {
        buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last checked button itself.
    group_->setExclusive(false);
    for (QRadioButton *button : buttons_) {
        button->setChecked(false);
    }
    group_->setExclusive(true);
}

QRadioButton *RadioGroupBox::Button(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) {
        return nullptr;
    }
    return buttons_[static_cast<std::size_t>(index)];
}

void RadioGroupBox::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void RadioGroupBox::ArrangeButtons() {
    if (buttons_.empty()) {
        return;
    }
    // Inside the frame, below the title, a little in from the frame's left.
    const QRect inside = contentsRect();
    const int left = inside.left() + 6;
    // QRect::right() is the last column inside, so with inside from 1 to 100, left is 7 and the
    // width 93. A frame too narrow for the indent gives width 0, not a negative one.
    const Bounds room{left, inside.top(), std::max(0, inside.right() - left), inside.height()};
    const int count = static_cast<int>(buttons_.size());
    for (int i = 0; i < count; ++i) {
        const Bounds row = EqualRow(room, count, i);
        buttons_[static_cast<std::size_t>(i)]->setGeometry(row.left, row.top, row.width,
                                                           row.height);
    }
}

QtRadioGroup::QtRadioGroup(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<RadioGroupBox>(def, parent)),
      group_(static_cast<RadioGroupBox &>(Widget())) {
    group_.setTitle(ToQString(def.caption));
    QStringList items;
    for (const std::string_view item : def.items) {
        items.append(ToQString(item));
    }
    group_.SetItems(items);
    // Comes after SetItems(), since the index is checked against the buttons that exist by then.
    group_.SetItemIndex(def.itemIndex);
}

std::vector<std::string> QtRadioGroup::Items() const {
    std::vector<std::string> items;
    for (const QString &item : group_.Items()) {
        items.push_back(FromQString(item));
    }
    return items;
}

int QtRadioGroup::ItemIndex() const {
    return group_.ItemIndex();
}

void QtRadioGroup::SetItemIndex(int index) {
    group_.SetItemIndex(index);
}

QtEdit::QtEdit(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<QLineEdit>(def, parent)),
      edit_(static_cast<QLineEdit &>(Widget())) {
    // Pasted text is taken whole, as the Win32 edit takes it.
    edit_.setMaxLength(std::numeric_limits<int>::max());
    // Set after the limit is raised, because a line edit cuts its text to the limit in force,
    // 32767 characters by default.
    edit_.setText(ToQString(def.caption));
}

std::string QtEdit::Text() const {
    return FromQString(edit_.text());
}

void QtEdit::SetText(std::string_view text) {
    edit_.setText(ToQString(text));
}

QtMemo::QtMemo(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<QPlainTextEdit>(def, parent)),
      memo_(static_cast<QPlainTextEdit &>(Widget())) {
    memo_.setPlainText(ToQString(def.caption));
    memo_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word only when the word is too long for a line; with no horizontal scroll
    // bar, nothing runs off to the side.
    memo_.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo_.setTabChangesFocus(true);
}

// Each call leaves an empty block at the end for the next line. After "a" the blocks are "a" and
// "", so "b" goes into the empty one; if the user typed "x" there, a new block is opened first.
void QtMemo::AddLine(std::string_view line) {
    QTextCursor cursor(memo_.document());
    cursor.movePosition(QTextCursor::End);
    // Text typed after the last line break stays a line of its own.
    if (!cursor.block().text().isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(ToQString(line));
    cursor.insertBlock();
    // Moves the user's cursor to the end too, which drops any selection and scrolls the new line
    // into view.
    memo_.setTextCursor(cursor);
    memo_.viewport()->repaint();
}

void QtMemo::ClearLines() {
    memo_.clear();
}

std::vector<std::string> QtMemo::Lines() const {
    // Splitting an empty text still gives one empty string, so back() is valid and an empty memo
    // yields no lines. "a\n\n" splits into "a", "" and "", and gives the lines "a" and "".
    QStringList lines = memo_.toPlainText().split(QLatin1Char('\n'));
    // The text after the last line break is a line only when it is not empty.
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    std::vector<std::string> result;
    for (const QString &line : lines) {
        result.push_back(FromQString(line));
    }
    return result;
}

QtLabel::QtLabel(const ControlDef &def, QWidget &parent)
    : QtControl(def.name, Create<QLabel>(def, parent)) {
    static_cast<QLabel &>(Widget()).setText(ToQString(def.caption));
}

} // namespace ui::qt
