#pragma once

// The toolkit interface's controls on Qt Widgets.

#include "ui/Toolkit.h"

#include <QGroupBox>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ui::qt {

QString ToQString(std::string_view text);
std::string FromQString(const QString &text);

// What every control has: its name, its widget and its click handler.
class QtControl : public virtual Control {
public:
    QtControl(std::string_view name, QWidget &widget) : name_(name), widget_(widget) {}

    std::string_view Name() const override { return name_; }
    void SetOnClick(std::function<void(Control &sender)> handler) override {
        onClick_ = std::move(handler);
    }
    QWidget &Widget() const { return widget_; }

protected:
    void Clicked() {
        if (onClick_) {
            onClick_(*this);
        }
    }

private:
    std::string name_;
    QWidget &widget_;
    std::function<void(Control &)> onClick_;
};

class QtPushButton final : public QtControl, public PushButton {
public:
    QtPushButton(const ControlDef &def, QWidget &parent);
    std::string Caption() const override;

private:
    QPushButton &button_;
};

class QtCheckBox final : public QtControl, public CheckBox {
public:
    QtCheckBox(const ControlDef &def, QWidget &parent);
    bool Checked() const override;
    void SetChecked(bool checked) override;

private:
    QCheckBox &box_;
};

// A captioned group of radio buttons, one per item, of which at most one
// is selected; the buttons share the room inside the frame in equal rows.
class RadioGroupBox final : public QGroupBox {
public:
    explicit RadioGroupBox(QWidget *parent = nullptr);

    QStringList Items() const;
    void SetItems(const QStringList &items);
    // The selected item, or -1 when none is.
    int ItemIndex() const;
    // An index outside the items selects none.
    void SetItemIndex(int index);
    // The button that shows an item, or nullptr.
    QRadioButton *Button(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ArrangeButtons();

    QButtonGroup *group_;
    std::vector<QRadioButton *> buttons_;
};

class QtRadioGroup final : public QtControl, public RadioGroup {
public:
    QtRadioGroup(const ControlDef &def, QWidget &parent);
    std::vector<std::string> Items() const override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;

private:
    RadioGroupBox &group_;
};

class QtEdit final : public QtControl, public Edit {
public:
    QtEdit(const ControlDef &def, QWidget &parent);
    std::string Text() const override;
    void SetText(std::string_view text) override;

private:
    QLineEdit &edit_;
};

class QtMemo final : public QtControl, public Memo {
public:
    QtMemo(const ControlDef &def, QWidget &parent);
    // Appends the line at the end and repaints the box at once, without
    // handling any other event, so each line shows as it is added.
    void AddLine(std::string_view line) override;
    void ClearLines() override;
    std::vector<std::string> Lines() const override;

private:
    QPlainTextEdit &memo_;
};

class QtLabel final : public QtControl, public Label {
public:
    QtLabel(const ControlDef &def, QWidget &parent);
};

} // namespace ui::qt
