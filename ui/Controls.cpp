/*
 * Lays out a framed column of radio buttons and edits a text box line by line. A button's place in
 * Buttons_ is also its id in Group_, so the checked id serves as the item index. Added lines each
 * end in a line break, and reading them back drops the empty piece after the last one.
 */
#include "ui/Controls.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace ui {

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), Group_(new QButtonGroup(this)) {}

QStringList TRadioGroup::Items() const {
    QStringList items;
    for (const QRadioButton *button : Buttons_) {
        items.append(button->text());
    }
    return items;
}

void TRadioGroup::SetItems(const QStringList &items) {
    for (QRadioButton *button : Buttons_) {
        // Deleting a button also takes it out of Group_ and of the box's children, so the ids can
        // start from 0 again.
        delete button;
    }
    Buttons_.clear();
    for (const QString &item : items) {
        auto *button = new QRadioButton(item, this);
        Group_->addButton(button, static_cast<int>(Buttons_.size()));
        Buttons_.push_back(button);
        // A child added to a box already on screen stays hidden until it is shown.
        button->show();
    }
    ArrangeButtons();
}

int TRadioGroup::ItemIndex() const {
    // The id is -1 when no button is checked.
    return Group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < static_cast<int>(Buttons_.size())) {
        Buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last checked button itself.
    Group_->setExclusive(false);
    for (QRadioButton *button : Buttons_) {
        button->setChecked(false);
    }
    Group_->setExclusive(true);
}

QRadioButton *TRadioGroup::Button(int index) const {
    if (index < 0 || index >= static_cast<int>(Buttons_.size())) {
        return nullptr;
    }
    return Buttons_[static_cast<std::size_t>(index)];
}

void TRadioGroup::resizeEvent(QResizeEvent *event) {
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

// The items share the space inside the frame in equal rows, one column.
void TRadioGroup::ArrangeButtons() {
    if (Buttons_.empty()) {
        return;
    }
    const QRect inside = contentsRect();
    const int count = static_cast<int>(Buttons_.size());
    const int rowHeight = inside.height() / count;
    // Half of the pixels left over by the division go above the first row: height 101 with 3 items
    // gives rows of 33 and 1 pixel above.
    const int top = inside.top() + (inside.height() % count) / 2;
    const int left = inside.left() + 6;
    const int width = std::max(0, inside.right() - left);
    for (int i = 0; i < count; ++i) {
        Buttons_[static_cast<std::size_t>(i)]->setGeometry(left, top + i * rowHeight, width,
                                                           rowHeight);
    }
}

void TMemoLines::AddLine(std::string_view line) {
    QTextCursor cursor(Memo_.document());
    cursor.movePosition(QTextCursor::End);
    // Text typed after the last line break stays a line of its own.
    if (!cursor.block().text().isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromUtf8(line.data(), static_cast<int>(line.size())));
    cursor.insertBlock();
    Memo_.setTextCursor(cursor);
    // Paints at once, so the line shows even while the caller keeps the event loop waiting.
    Memo_.viewport()->repaint();
}

void TMemoLines::ClearLines() {
    Memo_.clear();
}

QStringList TMemoLines::Lines() const {
    // Even an empty text splits into one empty piece, so back() has an element to read.
    QStringList lines = Memo_.toPlainText().split(QLatin1Char('\n'));
    // The text after the last line break is a line only when it is not empty.
    if (lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace ui
