#pragma once

#include "speedtest/types.h"
#include "ui/Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>

class QAbstractButton;

// The device that the window's start-up calls address.
extern std::int32_t DeviceIndex;

// The program's only window: the settings of a run, the button that starts
// it and the results box that it writes to.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // The client area that the controls imply: the outer 756 x 910 at 96 dpi
    // less the target desktop's frame (8 at the sides and the bottom) and
    // caption (31), which leaves Memo1 9 pixels from the right and bottom.
    static constexpr int ClientWidth = 740;
    static constexpr int ClientHeight = 871;

    // The controls, in tab order; Label1 takes no focus.
    QPushButton *Button1 = new QPushButton(this);
    QPlainTextEdit *Memo1 = new QPlainTextEdit(this);
    ui::TRadioGroup *InitResetRadios = new ui::TRadioGroup(this);
    QPushButton *ButtonClear = new QPushButton(this);
    ui::TRadioGroup *ADBufRadios = new ui::TRadioGroup(this);
    QCheckBox *cbDACDirect1 = new QCheckBox(this);
    QCheckBox *cbDIO_ReadAll1 = new QCheckBox(this);
    QCheckBox *cbDIO_WriteAll1 = new QCheckBox(this);
    QCheckBox *cbDACDirect2 = new QCheckBox(this);
    QCheckBox *cbGetScanV = new QCheckBox(this);
    QCheckBox *cbDACDirect3 = new QCheckBox(this);
    QCheckBox *cbGetFastScan = new QCheckBox(this);
    QCheckBox *cbGenericWrite1 = new QCheckBox(this);
    QCheckBox *cbCustomerTest = new QCheckBox(this);
    QCheckBox *CheckBox1 = new QCheckBox(this);
    QCheckBox *cbFWScan = new QCheckBox(this);
    QCheckBox *cbFWCustomer = new QCheckBox(this);
    QCheckBox *cbFWPCustomer = new QCheckBox(this);
    QLineEdit *LoopCountEdit = new QLineEdit(this);
    QPushButton *Loop1Button = new QPushButton(this);
    QPushButton *Loop1000Button = new QPushButton(this);
    QCheckBox *cbC3Scan = new QCheckBox(this);
    QLabel *Label1 = new QLabel(this);

    // The results box as the run's sink.
    ui::TMemoLines Memo1Lines{*Memo1};

    // Event handlers; Sender is the control that raised the event.
    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);
    void ButtonClearClick(QObject *Sender);
    void CheckBox1Click(QObject *Sender);
    void FixedLoopButtonClick(QObject *Sender);

    // The settings of a run as the controls stand. Throws EConvertError
    // when the loop count text is not an integer.
    speedtest::TRunSettings RunSettings() const;

    // The thirteen test boxes in catalogue order.
    std::array<QCheckBox *, speedtest::kSpeedTestCount> TestBoxes() const;

    // Whether a run is in progress (it can only be seen from the events
    // that the C3 test lets through).
    bool Running() const { return Running_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ConnectClick(QAbstractButton *control, void (TForm1::*handler)(QObject *));
    void PumpEvents();

    bool Running_ = false;
    bool CloseRequested_ = false;
    bool Centred_ = false;
};
