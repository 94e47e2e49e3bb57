// The toolkit interface on Qt Widgets: the form, the pump, the error box
// and the application object.
#include "ui/Layout.h"
#include "ui/Toolkit.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/QtForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QPalette>
#include <QProxyStyle>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace ui {

namespace qt {

namespace {

// A control's widget, its place as the table draws it and how it follows
// the client area.
struct Placement {
    QWidget *widget;
    Bounds design;
    Anchoring anchoring;
};

// The form's top-level widget: asks its owner before it closes, keeps the
// controls where the layout puts them as it is resized, and is placed on
// the screen by the layout when first shown. Qt's pixels are already
// independent of the screen's: the table is laid out at 96 dpi.
class FormWidget final : public QWidget {
public:
    FormWidget(const FormDef &form, FormEvents &events)
        : events_(events), designClient_(DesignClient(form)) {}

    void Place(QWidget &widget, const ControlDef &def) {
        placements_.push_back({&widget, DesignBounds(def), AnchoringOf(def)});
        PutInPlace(placements_.back());
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        if (!events_.CloseQuery()) {
            event->ignore();
            return;
        }
        QWidget::closeEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        for (const Placement &placement : placements_) {
            PutInPlace(placement);
        }
    }

    void showEvent(QShowEvent *event) override {
        QWidget::showEvent(event);
        if (placed_) {
            return;
        }
        placed_ = true;
        const QRect frame = frameGeometry();
        const QRect area = screen()->availableGeometry();
        const Bounds placed = FirstPlacement({frame.width(), frame.height()},
                                             {area.x(), area.y(), area.width(), area.height()});
        // The frame keeps its size around the client area.
        resize(placed.width - (frame.width() - width()),
               placed.height - (frame.height() - height()));
        move(placed.left, placed.top);
    }

private:
    void PutInPlace(const Placement &placement) const {
        const Bounds bounds = PlacedBounds(placement.design, placement.anchoring, designClient_,
                                           {width(), height()}, kDesignDpi);
        placement.widget->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
    }

    FormEvents &events_;
    Extent designClient_;
    std::vector<Placement> placements_;
    bool placed_ = false;
};

// Where the form's face is missing (everywhere but Windows), the closest
// free face stands in for it. Tahoma at 8 points comes within a pixel or two
// of MS Sans Serif on every caption and, unlike the bitmap MS Sans Serif of
// the same package, scales with the screen. Debian's fonts-wine installs both
// outside the system's font folders, so the face is loaded from its file.
struct FaceSubstitute {
    const char *face;
    const char *substitute;
    const char *file;
};
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"MS Sans Serif", "Tahoma", "/usr/share/wine/fonts/tahoma.ttf"},
};

// Asks the font database only: no font is matched or loaded for it.
bool HasFace(const QString &face) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QFontDatabase::hasFamily(face);
#else
    return QFontDatabase().hasFamily(face);
#endif
}

void SubstituteWhereMissing(const QString &face) {
    if (HasFace(face)) {
        return;
    }
    for (const FaceSubstitute &substitute : kFaceSubstitutes) {
        const QString family = QString::fromLatin1(substitute.substitute);
        if (face != QLatin1String(substitute.face)) {
            continue;
        }
        if (!HasFace(family)) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(substitute.file));
        }
        QFont::insertSubstitution(face, family);
        return;
    }
}

// Check boxes and radio items as the form's table has them in mind: a
// 13-pixel box 4 pixels before its caption, as Windows draws them, so that a
// 97-pixel check box has room for a caption of 80 pixels.
class ClassicIndicatorStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 13;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

std::unique_ptr<QtControl> CreateControl(const ControlDef &def, QWidget &parent) {
    switch (def.kind) {
    case ControlKind::pushButton:
        return std::make_unique<QtPushButton>(def, parent);
    case ControlKind::checkBox:
        return std::make_unique<QtCheckBox>(def, parent);
    case ControlKind::radioGroup:
        return std::make_unique<QtRadioGroup>(def, parent);
    case ControlKind::edit:
        return std::make_unique<QtEdit>(def, parent);
    case ControlKind::memo:
        return std::make_unique<QtMemo>(def, parent);
    case ControlKind::label:
        return std::make_unique<QtLabel>(def, parent);
    }
    std::abort();
}

// The widgets that Tab visits for a control: a radio group's are its items.
std::vector<QWidget *> FocusWidgets(QWidget &widget) {
    if (auto *group = dynamic_cast<RadioGroupBox *>(&widget)) {
        std::vector<QWidget *> buttons;
        for (int i = 0; group->Button(i) != nullptr; ++i) {
            buttons.push_back(group->Button(i));
        }
        return buttons;
    }
    return {&widget};
}

class QtFormWindow final : public FormWindow {
public:
    QtFormWindow(const FormDef &form, FormEvents &events) : widget_(form, events) {
        widget_.setObjectName(ToQString(form.name));
        widget_.setWindowTitle(ToQString(form.caption));
        widget_.resize(form.clientWidth, form.clientHeight);
        SubstituteWhereMissing(ToQString(form.fontName));
        QFont font(ToQString(form.fontName));
        font.setStyleHint(QFont::SansSerif); // with no substitute either, the system's sans font
        font.setPointSize(form.fontPoints);
        widget_.setFont(font);
        QPalette palette = widget_.palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        widget_.setPalette(palette);
        widget_.setAutoFillBackground(true);

        std::vector<QWidget *> tabOrder;
        for (const ControlDef &def : form.controls) {
            std::unique_ptr<QtControl> control = CreateControl(def, widget_);
            widget_.Place(control->Widget(), def);
            if (def.kind == ControlKind::label) {
                control->Widget().setFocusPolicy(Qt::NoFocus);
            } else {
                const std::vector<QWidget *> focus = FocusWidgets(control->Widget());
                tabOrder.insert(tabOrder.end(), focus.begin(), focus.end());
            }
            controls_.push_back(control.get());
            owned_.push_back(std::move(control));
        }
        for (QAbstractButton *button : widget_.findChildren<QAbstractButton *>()) {
            if (qobject_cast<QCheckBox *>(button) != nullptr ||
                qobject_cast<QRadioButton *>(button) != nullptr) {
                button->setStyle(&indicatorStyle_);
            }
        }
        for (std::size_t i = 1; i < tabOrder.size(); ++i) {
            QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
        }
        if (!tabOrder.empty()) {
            tabOrder.front()->setFocus(); // the first in the tab order starts with the focus
        }
    }

    std::span<Control *const> Controls() const override { return controls_; }
    void Show() override { widget_.show(); }
    void Close() override { widget_.close(); }

    QWidget &Widget() { return widget_; }

private:
    ClassicIndicatorStyle indicatorStyle_; // outlives the widgets that use it
    FormWidget widget_;
    std::vector<std::unique_ptr<QtControl>> owned_;
    std::vector<Control *> controls_;
};

class QtApplication final : public Application {
public:
    QtApplication(int &argc, char **argv) : application_(argc, argv) {}
    int Run() override { return QApplication::exec(); }

private:
    QApplication application_;
};

// While the application object is created: Qt's platform set-up reports
// what goes wrong in messages of the "qt.qpa" categories, then gives up with
// a fatal message and aborts when it has no display to show windows on.
// The fatal message is taken to the toolkit's NoDisplayHandler instead,
// with the first platform message as the reason ("could not connect to
// display :99", "Could not find the Qt platform plugin "bogus"").
NoDisplayHandler noDisplayHandler = nullptr;
QString firstPlatformMessage;
QtMessageHandler previousMessageHandler = nullptr;

void WatchPlatformSetUp(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        noDisplayHandler(
            FromQString(firstPlatformMessage.isEmpty() ? message : firstPlatformMessage));
    }
    if (firstPlatformMessage.isEmpty() && context.category != nullptr &&
        std::strncmp(context.category, "qt.qpa", 6) == 0) {
        firstPlatformMessage = message;
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    } else { // Qt 5 hands out no default handler to call
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

QWidget &WidgetOf(const FormWindow &window) {
    return const_cast<QtFormWindow &>(dynamic_cast<const QtFormWindow &>(window)).Widget();
}

QWidget &WidgetOf(const Control &control) {
    return dynamic_cast<const QtControl &>(control).Widget();
}

} // namespace qt

std::unique_ptr<FormWindow> CreateFormWindow(const FormDef &form, FormEvents &events) {
    return std::make_unique<qt::QtFormWindow>(form, events);
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ShowErrorBox(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::Critical, qt::ToQString(title), qt::ToQString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // The message holds what the user typed: never rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::unique_ptr<Application> OpenApplication(int &argc, char **argv, NoDisplayHandler noDisplay) {
    qt::noDisplayHandler = noDisplay;
    qt::previousMessageHandler = qInstallMessageHandler(qt::WatchPlatformSetUp);
    auto application = std::make_unique<qt::QtApplication>(argc, argv);
    qInstallMessageHandler(qt::previousMessageHandler);
    return application;
}

} // namespace ui
