#include "ui/MainUnit.h"

#include "device/korvan.h"
#include "speedtest/catalogue.h"
#include "speedtest/loop_count.h"
#include "speedtest/run.h"
#include "ui/ErrorReport.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

std::int32_t DeviceIndex = 0;

namespace {

using speedtest::TAdBufferKind;
using speedtest::TCsaMode;
using speedtest::TSpeedTestId;
using ui::ControlDef;
using ui::ControlKind;

// What the event pump throws when the window is asked to close during a
// run: it ends the run at once and is caught where the run was started.
struct ECloseDuringRun {};

// Marks a run in progress for the length of a scope, however it ends.
class RunningFlag {
public:
    explicit RunningFlag(bool &running) : running_(running) { running_ = true; }
    ~RunningFlag() { running_ = false; }
    RunningFlag(const RunningFlag &) = delete;
    RunningFlag &operator=(const RunningFlag &) = delete;

private:
    bool &running_;
};

constexpr std::uint8_t kLeftTop = ui::akLeft | ui::akTop;
constexpr std::uint8_t kLeftTopRight = ui::akLeft | ui::akTop | ui::akRight;
constexpr std::string_view kInitResetItems[] = {"Per 1000-Pass Test", "Global"};
constexpr std::string_view kADBufItems[] = {"Static (Stack)", "Dynamic (Heap)"};

// A row of the table: kind, name, left, top, width, height, caption or text,
// anchors.
ControlDef Row(ControlKind kind, std::string_view name, int left, int top, int width, int height,
               std::string_view caption, std::uint8_t anchors = kLeftTop) {
    ControlDef row{kind, name, left, top, width, height, caption, anchors, false, {}, -1};
    return row;
}

ControlDef RadioGroupRow(std::string_view name, int top, std::string_view caption,
                         std::span<const std::string_view> items, int itemIndex) {
    ControlDef row = Row(ControlKind::radioGroup, name, 8, top, 169, 65, caption);
    row.items = items;
    row.itemIndex = itemIndex;
    return row;
}

// A test's check box: named and captioned as its catalogue entry; only the
// C3 test's starts ticked.
ControlDef TestBoxRow(TSpeedTestId id, int top) {
    const std::string_view name = speedtest::SpeedTestName(id);
    ControlDef row = Row(ControlKind::checkBox, name, 48, top, 97, 17, name);
    row.checked = id == TSpeedTestId::cbC3Scan;
    return row;
}

// The window's controls in tab order. The test boxes stand in it in their
// tab order, which is not the catalogue's; "All" sets them in this order.
std::vector<ControlDef> ControlTable() {
    using enum TSpeedTestId;
    using enum ControlKind;
    return {
        Row(pushButton, "Button1", 8, 8, 723, 25, "Speed Test USB", kLeftTopRight),
        Row(memo, "Memo1", 184, 72, 547, 790, "", kLeftTopRight),
        RadioGroupRow("InitResetRadios", 40, "Init/Reset CSA_Fast", kInitResetItems, 1),
        Row(pushButton, "ButtonClear", 184, 40, 129, 25, "&Clear Results"),
        RadioGroupRow("ADBufRadios", 176, "A/D Buffer", kADBufItems, 1),
        TestBoxRow(cbDACDirect1, 344),
        TestBoxRow(cbDIO_ReadAll1, 368),
        TestBoxRow(cbDIO_WriteAll1, 392),
        TestBoxRow(cbDACDirect2, 416),
        TestBoxRow(cbGetScanV, 440),
        TestBoxRow(cbDACDirect3, 488),
        TestBoxRow(cbGetFastScan, 464),
        TestBoxRow(cbGenericWrite1, 512),
        TestBoxRow(cbCustomerTest, 536),
        Row(checkBox, "CheckBox1", 48, 312, 97, 17, "All"),
        TestBoxRow(cbFWScan, 560),
        TestBoxRow(cbFWCustomer, 584),
        TestBoxRow(cbFWPCustomer, 608),
        Row(edit, "LoopCountEdit", 8, 136, 57, 21, "1000"),
        Row(pushButton, "Loop1Button", 72, 136, 49, 25, "1"),
        Row(pushButton, "Loop1000Button", 128, 136, 49, 25, "1000"),
        TestBoxRow(cbC3Scan, 632),
        Row(label, "Label1", 16, 120, 161, 17, "Loop Count"),
    };
}

// The control of the window with the name, as the kind the form expects.
template <class Kind> Kind *Named(const ui::FormWindow &window, std::string_view name) {
    for (ui::Control *control : window.Controls()) {
        if (control->Name() == name) {
            if (auto *typed = dynamic_cast<Kind *>(control)) {
                return typed;
            }
        }
    }
    throw std::logic_error("the window has no control " + std::string(name) + " of that kind");
}

} // namespace

ui::FormDef TForm1::Definition() {
    static const std::vector<ControlDef> controls = ControlTable();
    return {"Form1", "Ostrel Family Sample Program", ClientWidth, ClientHeight, "MS Sans Serif", 8,
            controls};
}

TForm1::TForm1() : window_(ui::CreateFormWindow(Definition(), *this)) {
    const ui::FormWindow &window = *window_;
    Button1 = Named<ui::PushButton>(window, "Button1");
    Memo1 = Named<ui::Memo>(window, "Memo1");
    InitResetRadios = Named<ui::RadioGroup>(window, "InitResetRadios");
    ButtonClear = Named<ui::PushButton>(window, "ButtonClear");
    ADBufRadios = Named<ui::RadioGroup>(window, "ADBufRadios");
    CheckBox1 = Named<ui::CheckBox>(window, "CheckBox1");
    LoopCountEdit = Named<ui::Edit>(window, "LoopCountEdit");
    Loop1Button = Named<ui::PushButton>(window, "Loop1Button");
    Loop1000Button = Named<ui::PushButton>(window, "Loop1000Button");
    Label1 = Named<ui::Label>(window, "Label1");
    FindTestBoxes();

    const auto connect = [this](ui::Control *control, void (TForm1::*handler)(ui::Control &)) {
        control->SetOnClick([this, handler](ui::Control &sender) {
            ui::HandleEvent([&] { (this->*handler)(sender); });
        });
    };
    connect(Button1, &TForm1::Button1Click);
    connect(ButtonClear, &TForm1::ButtonClearClick);
    connect(CheckBox1, &TForm1::CheckBox1Click);
    connect(Loop1Button, &TForm1::FixedLoopButtonClick);
    connect(Loop1000Button, &TForm1::FixedLoopButtonClick);

    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    DeviceIndex = ONLY_DEVICE;
    // The statuses are of no use here: with no device the window still opens.
    DACDirect(DeviceIndex, 0, 0);
    DACDirect(DeviceIndex, 1, 0);
    DACSetBoardRange(DeviceIndex, 0);
}

void TForm1::Button1Click(ui::Control & /*sender*/) {
    // The C3 test lets this press through while it pumps; no run starts
    // inside another.
    if (running_) {
        return;
    }
    const speedtest::TRunSettings settings = RunSettings();
    try {
        const RunningFlag running(running_);
        speedtest::RunSpeedTest(settings, *Memo1, [this] { PumpEvents(); });
    } catch (const ECloseDuringRun &) {
        Close();
    }
}

void TForm1::ButtonClearClick(ui::Control & /*sender*/) {
    Memo1->ClearLines();
}

void TForm1::CheckBox1Click(ui::Control &sender) {
    const bool checked = dynamic_cast<ui::CheckBox &>(sender).Checked();
    for (ui::CheckBox *box : testBoxesInTabOrder_) {
        box->SetChecked(checked);
    }
}

void TForm1::FixedLoopButtonClick(ui::Control &sender) {
    LoopCountEdit->SetText(dynamic_cast<ui::PushButton &>(sender).Caption());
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
    settings.LoopCount = speedtest::LoopCountFromText(LoopCountEdit->Text());
    settings.AdBufferKind =
        ADBufRadios->ItemIndex() == 0 ? TAdBufferKind::abStatic : TAdBufferKind::abDynamic;
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        settings.Enable(test.Id, TestBox(test.Id).Checked());
    }
    return settings;
}

// The check boxes of the table that carry a test's name are the test boxes;
// every test has exactly one.
void TForm1::FindTestBoxes() {
    for (const ControlDef &row : Definition().controls) {
        const std::optional<TSpeedTestId> id = speedtest::SpeedTestIdFromName(row.name);
        if (!id) {
            continue;
        }
        ui::CheckBox *&box = testBoxes_[speedtest::IndexOf(*id)];
        if (box != nullptr) {
            throw std::logic_error("the window has two boxes for " + std::string(row.name));
        }
        box = Named<ui::CheckBox>(*window_, row.name);
        testBoxesInTabOrder_.push_back(box);
    }
    for (const speedtest::TSpeedTestDef &test : speedtest::SpeedTestCatalogue()) {
        if (testBoxes_[speedtest::IndexOf(test.Id)] == nullptr) {
            throw std::logic_error("the window has no box for " + std::string(test.Name));
        }
    }
}

ui::CheckBox &TForm1::TestBox(TSpeedTestId id) const {
    return *testBoxes_[speedtest::IndexOf(id)];
}

bool TForm1::CloseQuery() {
    // During a run the window closes only once the run has ended, which
    // the next pass of the event pump sees to.
    if (running_) {
        closeRequested_ = true;
        return false;
    }
    closeRequested_ = false;
    return true;
}

void TForm1::PumpEvents() {
    ui::ProcessMessages();
    if (closeRequested_) {
        throw ECloseDuringRun();
    }
}
