#include "ui/MainUnit.h"

#include "device/korvan.h"
#include "speedtest/loop_count.h"
#include "speedtest/run.h"
#include "ui/Application.h"

#include <QCloseEvent>
#include <QFont>
#include <QPalette>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextOption>

#include <algorithm>
#include <initializer_list>
#include <vector>

std::int32_t DeviceIndex = 0;

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;

// Distance of the controls anchored left, top and right to the client
// area's right edge: both end at x = 731.
constexpr int kRightGap = TForm1::ClientWidth - 731;

// What the event pump throws when the window is asked to close during a
// run: it ends the run at once and is caught where the run was started.
struct ECloseDuringRun {};

// Marks a run in progress for the length of a scope, however it ends.
class TRunningFlag {
public:
    explicit TRunningFlag(bool &running) : Running_(running) { Running_ = true; }
    ~TRunningFlag() { Running_ = false; }
    TRunningFlag(const TRunningFlag &) = delete;
    TRunningFlag &operator=(const TRunningFlag &) = delete;

private:
    bool &Running_;
};

void Place(QWidget *control, const char *name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
}

void PlaceTestBox(QCheckBox *box, const char *name, int top) {
    Place(box, name, 48, top, 97, 17);
    box->setText(QString::fromLatin1(name));
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ostrel Family Sample Program"));
    resize(ClientWidth, ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif); // where it is missing, the system's sans font
    font.setPointSize(8);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    Place(Button1, "Button1", 8, 8, 723, 25);
    Button1->setText(QStringLiteral("Speed Test USB"));

    Place(Memo1, "Memo1", 184, 72, 547, 790);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setTabChangesFocus(true);

    Place(InitResetRadios, "InitResetRadios", 8, 40, 169, 65);
    InitResetRadios->setTitle(QStringLiteral("Init/Reset CSA_Fast"));
    InitResetRadios->SetItems({QStringLiteral("Per 1000-Pass Test"), QStringLiteral("Global")});
    InitResetRadios->SetItemIndex(1);

    Place(ButtonClear, "ButtonClear", 184, 40, 129, 25);
    ButtonClear->setText(QStringLiteral("&Clear Results"));

    Place(ADBufRadios, "ADBufRadios", 8, 176, 169, 65);
    ADBufRadios->setTitle(QStringLiteral("A/D Buffer"));
    ADBufRadios->SetItems({QStringLiteral("Static (Stack)"), QStringLiteral("Dynamic (Heap)")});
    ADBufRadios->SetItemIndex(1);

    PlaceTestBox(cbDACDirect1, "cbDACDirect1", 344);
    PlaceTestBox(cbDIO_ReadAll1, "cbDIO_ReadAll1", 368);
    PlaceTestBox(cbDIO_WriteAll1, "cbDIO_WriteAll1", 392);
    PlaceTestBox(cbDACDirect2, "cbDACDirect2", 416);
    PlaceTestBox(cbGetScanV, "cbGetScanV", 440);
    PlaceTestBox(cbDACDirect3, "cbDACDirect3", 488);
    PlaceTestBox(cbGetFastScan, "cbGetFastScan", 464);
    PlaceTestBox(cbGenericWrite1, "cbGenericWrite1", 512);
    PlaceTestBox(cbCustomerTest, "cbCustomerTest", 536);
    Place(CheckBox1, "CheckBox1", 48, 312, 97, 17);
    CheckBox1->setText(QStringLiteral("All"));
    PlaceTestBox(cbFWScan, "cbFWScan", 560);
    PlaceTestBox(cbFWCustomer, "cbFWCustomer", 584);
    PlaceTestBox(cbFWPCustomer, "cbFWPCustomer", 608);

    Place(LoopCountEdit, "LoopCountEdit", 8, 136, 57, 21);
    LoopCountEdit->setText(QStringLiteral("1000"));
    Place(Loop1Button, "Loop1Button", 72, 136, 49, 25);
    Loop1Button->setText(QStringLiteral("1"));
    Place(Loop1000Button, "Loop1000Button", 128, 136, 49, 25);
    Loop1000Button->setText(QStringLiteral("1000"));

    PlaceTestBox(cbC3Scan, "cbC3Scan", 632);
    cbC3Scan->setChecked(true);

    Place(Label1, "Label1", 16, 120, 161, 17);
    Label1->setText(QStringLiteral("Loop Count"));

    // A radio group takes the focus through its items.
    std::vector<QWidget *> tabOrder;
    for (QWidget *control : std::initializer_list<QWidget *>{
             Button1,        Memo1,          InitResetRadios, ButtonClear,    ADBufRadios,
             cbDACDirect1,   cbDIO_ReadAll1, cbDIO_WriteAll1, cbDACDirect2,   cbGetScanV,
             cbDACDirect3,   cbGetFastScan,  cbGenericWrite1, cbCustomerTest, CheckBox1,
             cbFWScan,       cbFWCustomer,   cbFWPCustomer,   LoopCountEdit,  Loop1Button,
             Loop1000Button, cbC3Scan}) {
        if (const auto *group = qobject_cast<ui::TRadioGroup *>(control)) {
            for (int i = 0; group->Button(i) != nullptr; ++i) {
                tabOrder.push_back(group->Button(i));
            }
        } else {
            tabOrder.push_back(control);
        }
    }
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    Button1->setFocus(); // the first control in the tab order starts with the focus

    ConnectClick(Button1, &TForm1::Button1Click);
    ConnectClick(ButtonClear, &TForm1::ButtonClearClick);
    ConnectClick(CheckBox1, &TForm1::CheckBox1Click);
    ConnectClick(Loop1Button, &TForm1::FixedLoopButtonClick);
    ConnectClick(Loop1000Button, &TForm1::FixedLoopButtonClick);

    FormCreate(this);
}

void TForm1::FormCreate(QObject * /*Sender*/) {
    DeviceIndex = ONLY_DEVICE;
    // The statuses are of no use here: with no device the window still opens.
    DACDirect(DeviceIndex, 0, 0);
    DACDirect(DeviceIndex, 1, 0);
    DACSetBoardRange(DeviceIndex, 0);
}

void TForm1::Button1Click(QObject * /*Sender*/) {
    // The C3 test lets this press through while it pumps; no run starts
    // inside another.
    if (Running_) {
        return;
    }
    const speedtest::TRunSettings settings = RunSettings();
    try {
        const TRunningFlag running(Running_);
        speedtest::RunSpeedTest(settings, Memo1Lines, [this] { PumpEvents(); });
    } catch (const ECloseDuringRun &) {
        close();
    }
}

void TForm1::ButtonClearClick(QObject * /*Sender*/) {
    Memo1Lines.ClearLines();
}

void TForm1::CheckBox1Click(QObject *Sender) {
    const bool checked = qobject_cast<QCheckBox *>(Sender)->isChecked();
    for (QCheckBox *box : {cbDACDirect1, cbDIO_ReadAll1, cbDIO_WriteAll1, cbDACDirect2, cbGetScanV,
                           cbDACDirect3, cbGetFastScan, cbGenericWrite1, cbCustomerTest, cbFWScan,
                           cbFWCustomer, cbFWPCustomer, cbC3Scan}) {
        box->setChecked(checked);
    }
}

void TForm1::FixedLoopButtonClick(QObject *Sender) {
    LoopCountEdit->setText(qobject_cast<QPushButton *>(Sender)->text());
}

speedtest::TRunSettings TForm1::RunSettings() const {
    speedtest::TRunSettings settings;
    switch (InitResetRadios->ItemIndex()) {
    case 0:
        settings.CsaMode = TCsaMode::csaPerTest;
        break;
    case 1:
        settings.CsaMode = TCsaMode::csaGlobal;
        break;
    default:
        settings.CsaMode = TCsaMode::csaNone;
        break;
    }
    settings.LoopCount = speedtest::LoopCountFromText(LoopCountEdit->text().toStdString());
    settings.AdBufferKind =
        ADBufRadios->ItemIndex() == 0 ? TAdBufferKind::abStatic : TAdBufferKind::abDynamic;
    const auto boxes = TestBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        settings.Enabled[i] = boxes[i]->isChecked();
    }
    return settings;
}

std::array<QCheckBox *, speedtest::kSpeedTestCount> TForm1::TestBoxes() const {
    return {cbDACDirect1,  cbDIO_ReadAll1, cbDIO_WriteAll1, cbDACDirect2,   cbGetScanV,
            cbGetFastScan, cbDACDirect3,   cbGenericWrite1, cbCustomerTest, cbFWScan,
            cbFWCustomer,  cbFWPCustomer,  cbC3Scan};
}

void TForm1::closeEvent(QCloseEvent *event) {
    // During a run the window closes only once the run has ended, which
    // the next pass of the event pump sees to.
    if (Running_) {
        CloseRequested_ = true;
        event->ignore();
        return;
    }
    CloseRequested_ = false;
    QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Button1 and Memo1 keep their distance to the right edge; nothing
    // grows in height.
    for (QWidget *control : {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Memo1)}) {
        control->resize(std::max(0, width() - control->x() - kRightGap), control->height());
    }
}

void TForm1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (Centred_) {
        return;
    }
    Centred_ = true;
    // Centred on the screen, but never with the caption above its top or
    // the left edge off its left.
    const QRect area = screen()->availableGeometry();
    const QRect centred =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), area);
    move(std::max(centred.left(), area.left()), std::max(centred.top(), area.top()));
}

void TForm1::ConnectClick(QAbstractButton *control, void (TForm1::*handler)(QObject *)) {
    connect(control, &QAbstractButton::clicked, this,
            [this, control, handler] { ui::HandleEvent([&] { (this->*handler)(control); }); });
}

void TForm1::PumpEvents() {
    ui::ProcessMessages();
    if (CloseRequested_) {
        throw ECloseDuringRun();
    }
}
