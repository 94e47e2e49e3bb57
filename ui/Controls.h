#pragma once

#include "speedtest/types.h"

#include <QGroupBox>
#include <QStringList>

#include <string_view>
#include <vector>

class QButtonGroup;
class QPlainTextEdit;
class QRadioButton;

namespace ui {

// A captioned group of radio buttons, one per item, of which at most one
// is selected. ItemIndex is the selected item, or -1 when none is.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList &items);

    int ItemIndex() const;
    // An index outside the items selects none.
    void SetItemIndex(int index);

    // The button that shows an item.
    QRadioButton *Button(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ArrangeButtons();

    QButtonGroup *Group_;
    std::vector<QRadioButton *> Buttons_;
};

// The lines of a multi-line text box, as the run's results box: each line
// added ends with a line break, so the box reads like a growing log with
// the caret after its last line.
class TMemoLines final : public speedtest::TResultSink {
public:
    explicit TMemoLines(QPlainTextEdit &memo) : Memo_(memo) {}

    // Appends the line at the end. The box repaints at once, without
    // handling any other event, so each line shows as it is added.
    void AddLine(std::string_view line) override;
    void ClearLines() override;

    // The lines as they stand, whether added or typed.
    QStringList Lines() const;

private:
    QPlainTextEdit &Memo_;
};

} // namespace ui
