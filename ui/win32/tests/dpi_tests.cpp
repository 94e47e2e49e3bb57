// The window on a screen of 144 pixels per inch (150 %), as Windows starts
// a program that is aware of each monitor's pixels per inch there: the
// layout and the font scaled by 1.5 from the form's table. Runs in a Wine
// prefix set to 144 dpi (OSTREL_WINE_DPI); Wine's null display is 1024 x
// 768, narrower and shorter than the scaled window.
#include "platform/windows_api.h"
#include "ui/tests/Driver.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Form.h"

#include "ui/MainUnit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::win32::HandleOf;

RECT PlaceOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

// left, top, width, height
std::string Text(const RECT &rect) {
    return std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right - rect.left) + " x " + std::to_string(rect.bottom - rect.top);
}

class At144Dpi : public testing::Test {
protected:
    void SetUp() override {
        ui_test::ShowForm(form);
        ASSERT_EQ(ui::win32::DpiOf(handle), 144) << "the screen is not at 144 dpi";
        GetClientRect(handle, &client);
    }

    TForm1 form;
    HWND handle = HandleOf(form.Window());
    RECT client{};
};

TEST_F(At144Dpi, TheFontIsMSSansSerifOf8PointsAt144Dpi) {
    auto *font = reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(logFont.lfHeight, -16); // 8 points of 1/72 inch at 144 dpi
    EXPECT_EQ(platform::Narrow(logFont.lfFaceName), "MS Sans Serif");
    for (ui::Control *control : form.Window().Controls()) {
        EXPECT_EQ(SendMessageW(HandleOf(*control), WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(font))
            << control->Name();
    }
}

TEST_F(At144Dpi, EveryPlaceIsTheTablesTimesOneAndAHalf) {
    // Controls that keep their size, at the table's places times 1.5,
    // rounded half away from zero.
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.ButtonClear))), "276, 60, 194 x 38");
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.InitResetRadios))), "12, 60, 254 x 98");
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.LoopCountEdit))), "12, 204, 86 x 32");
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.Loop1000Button))), "192, 204, 74 x 38");
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.CheckBox1))), "72, 468, 146 x 26");
    EXPECT_EQ(Text(PlaceOf(HandleOf(*form.Label1))), "24, 180, 242 x 26");
    // The radio items inside their frame, below its caption line.
    const RECT frame = PlaceOf(HandleOf(*form.ADBufRadios));
    for (std::size_t i = 0; i < 2; ++i) {
        const RECT item =
            PlaceOf(dynamic_cast<ui::win32::Win32RadioGroup &>(*form.ADBufRadios).Item(i));
        EXPECT_GT(item.top, frame.top + 16);
        EXPECT_LE(item.bottom, frame.bottom);
        EXPECT_GT(item.left, frame.left);
        EXPECT_LE(item.right, frame.right);
    }
}

// The scaled window (1110 x 1307 pixels of client area) is larger than the
// screen both ways: it fills the screen, and the anchored controls keep the
// table's distances to its edges, scaled.
TEST_F(At144Dpi, OnAScreenSmallerThanTheScaledWindowItFillsTheScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT window{};
    GetWindowRect(handle, &window);
    EXPECT_EQ(window.left, monitor.rcWork.left);
    EXPECT_EQ(window.top, monitor.rcWork.top);
    EXPECT_EQ(window.right, monitor.rcWork.right);
    EXPECT_EQ(window.bottom, monitor.rcWork.bottom);
    ASSERT_LT(client.right, 1110);

    const RECT button = PlaceOf(HandleOf(*form.Button1));
    EXPECT_EQ(Text(button), "12, 12, " + std::to_string(client.right - 13 - 12) + " x 38");
    const RECT memo = PlaceOf(HandleOf(*form.Memo1));
    EXPECT_EQ(memo.left, 276);
    EXPECT_EQ(memo.top, 108);
    EXPECT_EQ(memo.right, client.right - 13);
    EXPECT_EQ(memo.bottom, client.bottom - 14);
}

} // namespace
