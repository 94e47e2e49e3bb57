#pragma once

#include "speedtest/types.h"
#include "ui/Toolkit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The device that the window's start-up calls address.
extern std::int32_t DeviceIndex;

// The program's only window: the settings of a run, the button that starts
// it and the results box that it writes to. Its controls live in the
// toolkit's window; the members below name them.
class TForm1 final : private ui::FormEvents {
public:
    TForm1();
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // The client area that the controls imply: the outer 756 x 910 at 96 dpi
    // less the target desktop's frame (8 at the sides and the bottom) and
    // caption (31), which leaves Memo1 9 pixels from the right and bottom.
    static constexpr int ClientWidth = 740;
    static constexpr int ClientHeight = 871;

    // The form as its window is created: caption, size, font and the table
    // of its controls in tab order.
    static ui::FormDef Definition();

    // The controls, in tab order, but for the test boxes (TestBox); Label1
    // takes no focus.
    ui::PushButton *Button1;
    ui::Memo *Memo1;
    ui::RadioGroup *InitResetRadios;
    ui::PushButton *ButtonClear;
    ui::RadioGroup *ADBufRadios;
    ui::CheckBox *CheckBox1;
    ui::Edit *LoopCountEdit;
    ui::PushButton *Loop1Button;
    ui::PushButton *Loop1000Button;
    ui::Label *Label1;

    // Event handlers; sender is the control that raised the event. FormCreate
    // runs as the window is created, before it is first shown.
    void FormCreate();
    void Button1Click(ui::Control &sender);
    void ButtonClearClick(ui::Control &sender);
    void CheckBox1Click(ui::Control &sender);
    void FixedLoopButtonClick(ui::Control &sender);

    // The settings of a run as the controls stand. Throws EConvertError
    // when the loop count text is not an integer.
    speedtest::TRunSettings RunSettings() const;

    // The test box of a catalogue entry: the check box of the entry's name.
    ui::CheckBox &TestBox(speedtest::TSpeedTestId id) const;

    // Whether a run is in progress (it can only be seen from the events
    // that the C3 test lets through).
    bool Running() const { return running_; }

    // The toolkit's window.
    ui::FormWindow &Window() const { return *window_; }
    void Show() { window_->Show(); }
    // Closes the window as the user's close does.
    void Close() { window_->Close(); }

private:
    bool CloseQuery() override;
    void PumpEvents();
    void FindTestBoxes();

    std::unique_ptr<ui::FormWindow> window_;
    std::array<ui::CheckBox *, speedtest::kSpeedTestCount> testBoxes_{}; // in catalogue order
    std::vector<ui::CheckBox *> testBoxesInTabOrder_;                    // as "All" sets them
    bool running_ = false;
    bool closeRequested_ = false;
};
