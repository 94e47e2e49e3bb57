// What only the Win32 side of the window does: the windows that the
// control table becomes (class, style, place, caption, tab order), the
// form's look, anchoring, the fit on a small screen, scaling to the
// monitor's pixels per inch, the dialog keyboard (Tab, Alt+C, Enter), the
// radio group and memo controls, and the error box.
#include "platform/windows_api.h"
#include "recorder/recorder.h"
#include "ui/tests/Driver.h"
#include "ui/tests/FormLook.h"
#include "ui/tests/PrintLayout.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Form.h"
#include "ui/win32/tests/Win32Driver.h"

#include "ui/MainUnit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::Narrow;
using testing::ElementsAre;
using testing::IsEmpty;
using ui::win32::HandleOf;
using ui::win32::WindowText;

// A window's bounds in its parent's client area: left, top, width, height.
using Place = ui::Bounds;

Place PlaceOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT *>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

Place ClientOf(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {0, 0, rect.right, rect.bottom};
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// The kind of control a child window is, in the words of the window's table.
std::string KindOf(HWND window) {
    using ui::ControlKind;
    using ui_test::KindName;
    const std::string windowClass = ClassOf(window);
    const DWORD style = StyleOf(window);
    if (windowClass == "Button") {
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
            return std::string(KindName(ControlKind::pushButton));
        case BS_AUTOCHECKBOX:
            return std::string(KindName(ControlKind::checkBox));
        case BS_GROUPBOX:
            return std::string(KindName(ControlKind::radioGroup));
        case BS_AUTORADIOBUTTON:
            return "radio item";
        default:
            return "other button";
        }
    }
    if (windowClass == "Edit") {
        return std::string(
            KindName((style & ES_MULTILINE) != 0 ? ControlKind::memo : ControlKind::edit));
    }
    if (windowClass == "Static") {
        return std::string(KindName(ControlKind::label));
    }
    return windowClass;
}

class Win32FormTest : public testing::Test {
protected:
    void SetUp() override {
        ui_test::ShowForm(form);
        recorder::Reset();
    }

    // The control's name for one of its windows (a radio item names its group).
    std::string NameOf(HWND window) const {
        for (ui::Control *control : form.Window().Controls()) {
            if (dynamic_cast<ui::win32::Win32Control &>(*control).Owns(window)) {
                return std::string(control->Name());
            }
        }
        return "?";
    }

    // The names of the controls in the order that Tab visits them, from
    // the one with the focus round to it again.
    std::vector<std::string> TabOrder() const {
        std::vector<std::string> order;
        HWND first = GetFocus();
        HWND window = first;
        do {
            order.push_back(NameOf(window));
            window = GetNextDlgTabItem(handle, window, FALSE);
        } while (window != first && order.size() < 100);
        return order;
    }

    HWND Item(const ui::RadioGroup *group, std::size_t index) const {
        return dynamic_cast<const ui::win32::Win32RadioGroup &>(*group).Item(index);
    }

    TForm1 form;
    HWND handle = HandleOf(form.Window());
};

TEST_F(Win32FormTest, EveryControlIsAsTheTableGivesIt) {
    std::vector<ui_test::ShownControl> shown;
    for (const ui::Control *control : form.Window().Controls()) {
        HWND window = HandleOf(*control);
        EXPECT_EQ(GetParent(window), handle) << control->Name();
        shown.push_back({std::string(control->Name()), KindOf(window), PlaceOf(window),
                         Narrow(WindowText(window)), IsWindowVisible(window) != FALSE});
    }
    // Wine's screen is shorter than the window: Memo1 is shortened to fit
    // it (see OnAScreenShorterThanTheWindow...).
    const Place client = ClientOf(handle);
    ui_test::ExpectControlsAsDefined(shown, {client.width, client.height}, ui::kDesignDpi);

    // The items of a radio group lie inside its frame, below its caption.
    for (const ui::RadioGroup *group : {form.InitResetRadios, form.ADBufRadios}) {
        const Place frame = PlaceOf(HandleOf(*group));
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(KindOf(Item(group, i)), "radio item");
            const Place item = PlaceOf(Item(group, i));
            EXPECT_GT(item.top, frame.top + 8);
            EXPECT_LE(item.top + item.height, frame.top + frame.height);
            EXPECT_GT(item.left, frame.left);
            EXPECT_LE(item.left + item.width, frame.left + frame.width);
        }
    }
    // Tab order and focus: the first control starts with it; the label takes none.
    EXPECT_EQ(GetFocus(), HandleOf(*form.Button1));
    EXPECT_EQ(TabOrder(), ui_test::ExpectedTabOrder());
    EXPECT_EQ(StyleOf(HandleOf(*form.Label1)) & WS_TABSTOP, 0u);
}

TEST_F(Win32FormTest, HasTheCaptionFontAndBackgroundOfTheFormAndItsSizeAt96Dpi) {
    EXPECT_EQ(Narrow(WindowText(handle)), "Ostrel Family Sample Program");
    ASSERT_EQ(ui::win32::DpiOf(handle), 96);
    EXPECT_EQ(ClientOf(handle).width, 740);
    // The height is the client area's 871 pixels where the screen is tall
    // enough, and the screen's height here (see below).
    RECT outer{0, 0, 740, 871};
    AdjustWindowRectEx(&outer, StyleOf(handle), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)));
    EXPECT_EQ(PlaceOf(handle).width, outer.right - outer.left);

    // MS Sans Serif of 8 points: 11 pixels high at 96 dpi, on every control.
    auto *font = reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(Narrow(logFont.lfFaceName), "MS Sans Serif");
    EXPECT_EQ(logFont.lfHeight, -11);
    for (ui::Control *control : form.Window().Controls()) {
        EXPECT_EQ(SendMessageW(HandleOf(*control), WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(font))
            << control->Name();
    }
    // The system has the face (fonts-wine under Wine).
    HDC dc = GetDC(handle);
    SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    ReleaseDC(handle, dc);
    EXPECT_EQ(Narrow(face), "MS Sans Serif");

    EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND),
              reinterpret_cast<ULONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
    // Group boxes are painted by the form behind them.
    EXPECT_EQ(StyleOf(handle) & WS_CLIPCHILDREN, 0u);
}

TEST_F(Win32FormTest, TheMemoIsMultiLineEditableWrappingWithoutScrollBarsOrLimit) {
    HWND memo = HandleOf(*form.Memo1);
    const DWORD style = StyleOf(memo);
    EXPECT_NE(style & ES_MULTILINE, 0u);
    EXPECT_NE(style & ES_WANTRETURN, 0u); // Enter breaks the line
    EXPECT_EQ(style & ES_READONLY, 0u);
    EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), 0u);
    EXPECT_EQ(style & ES_AUTOHSCROLL, 0u); // so lines wrap

    // A line longer than the box is wide shows on several.
    form.Memo1->AddLine(std::string(300, 'x'));
    EXPECT_GT(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_THAT(form.Memo1->Lines(), ElementsAre(std::string(300, 'x')));

    // Far more than the 32767 characters an edit holds by default.
    form.Memo1->ClearLines();
    const std::string line(60, '*');
    for (int i = 0; i < 600; ++i) {
        form.Memo1->AddLine(line);
    }
    form.Memo1->AddLine("the last line");
    const std::vector<std::string> lines = form.Memo1->Lines();
    ASSERT_EQ(lines.size(), 601u);
    EXPECT_EQ(lines.front(), line);
    EXPECT_EQ(lines.back(), "the last line");

    form.LoopCountEdit->SetText(std::string(40000, '7'));
    EXPECT_EQ(form.LoopCountEdit->Text().size(), 40000u);
}

TEST_F(Win32FormTest, TheMemoAddsLinesAfterTypedTextAndShowsEachAtOnce) {
    HWND memo = HandleOf(*form.Memo1);
    form.Memo1->AddLine("");
    form.Memo1->AddLine("ünïcode µs");
    // Typed text after the last line stays a line of its own.
    SendMessageW(memo, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
    bool otherMessageHandled = false;
    ui_test::Later([&otherMessageHandled] { otherMessageHandled = true; });

    form.Memo1->AddLine("added");

    EXPECT_THAT(form.Memo1->Lines(), ElementsAre("", "ünïcode µs", "typed", "added"));
    // Painted, and nothing else handled.
    EXPECT_FALSE(GetUpdateRect(memo, nullptr, FALSE));
    EXPECT_FALSE(otherMessageHandled);
    ui::ProcessMessages();
    EXPECT_TRUE(otherMessageHandled);
}

TEST_F(Win32FormTest, ButtonAndMemoWidenWithTheWindowAndNothingElseMoves) {
    const Place window = PlaceOf(handle);
    const Place memo = PlaceOf(HandleOf(*form.Memo1));
    SetWindowPos(handle, nullptr, 0, 0, window.width + 200, window.height,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(ClientOf(handle).width, 940);
    EXPECT_EQ(PlaceOf(HandleOf(*form.Button1)), (Place{8, 8, 923, 25}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.Memo1)), (Place{184, 72, 747, memo.height}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.ButtonClear)), (Place{184, 40, 129, 25}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.cbC3Scan)), (Place{48, 632, 97, 17}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.InitResetRadios)), (Place{8, 40, 169, 65}));

    SetWindowPos(handle, nullptr, 0, 0, window.width - 140, window.height,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(PlaceOf(HandleOf(*form.Button1)), (Place{8, 8, 583, 25}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.Memo1)), (Place{184, 72, 407, memo.height}));
}

// Wine's null display has a screen of 1024 x 768 pixels, shorter than the
// window: the window fits it, centred across, and the results box ends
// above the bottom edge as it does on a larger screen, so the lines it
// shows last stay in view.
TEST_F(Win32FormTest, OnAScreenShorterThanTheWindowItFitsTheScreenWithAllInView) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &work = monitor.rcWork;
    RECT designOuter{0, 0, 740, 871};
    AdjustWindowRectEx(&designOuter, StyleOf(handle), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)));
    ASSERT_LT(work.bottom - work.top, designOuter.bottom - designOuter.top) << "a tall screen";

    const Place window = PlaceOf(handle);
    EXPECT_EQ(window.top, work.top);
    EXPECT_EQ(window.top + window.height, work.bottom);
    EXPECT_LE(std::abs((window.left + window.width / 2) - (work.left + work.right) / 2), 1);

    const Place memo = PlaceOf(HandleOf(*form.Memo1));
    EXPECT_EQ(memo.top + memo.height, ClientOf(handle).height - 9);
    EXPECT_EQ(PlaceOf(HandleOf(*form.cbC3Scan)), (Place{48, 632, 97, 17}));
}

// A monitor of 144 dpi (150 %): the font and every place scaled by 1.5.
TEST_F(Win32FormTest, MovedToAMonitorOfMorePixelsPerInchItScalesItsLayoutAndFont) {
    const Place before = PlaceOf(handle);
    RECT suggested{before.left, before.top, before.left + before.width * 3 / 2,
                   before.top + before.height};
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

    auto *font = reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(logFont.lfHeight, -16);
    EXPECT_EQ(SendMessageW(HandleOf(*form.cbC3Scan), WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(font));
    EXPECT_EQ(PlaceOf(HandleOf(*form.ButtonClear)), (Place{276, 60, 194, 38}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.cbC3Scan)), (Place{72, 948, 146, 26}));
    EXPECT_EQ(PlaceOf(HandleOf(*form.LoopCountEdit)), (Place{12, 204, 86, 32}));
}

TEST_F(Win32FormTest, TabLeavesTheMemoAndReachesARadioGroupWithNothingSelected) {
    HWND memo = HandleOf(*form.Memo1);
    SetFocus(memo);
    ui_test::TypeKeys({'A'});
    ui_test::TypeKeys({VK_RETURN});
    ui_test::TypeKeys({'B'});
    ui_test::TypeKeys({VK_TAB});
    EXPECT_EQ(GetFocus(), Item(form.InitResetRadios, 1));    // the selected item
    EXPECT_THAT(form.Memo1->Lines(), ElementsAre("a", "b")); // no tab typed into it

    ui_test::TypeKeys({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), memo);
    ui_test::TypeKeys({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), HandleOf(*form.Button1));

    // With no item selected the group is still on the way, at its first item.
    form.InitResetRadios->SetItemIndex(-1);
    SetFocus(memo);
    ui_test::TypeKeys({VK_TAB});
    EXPECT_EQ(GetFocus(), Item(form.InitResetRadios, 0));
    EXPECT_EQ(form.InitResetRadios->ItemIndex(), -1);
    ui_test::TypeKeys({VK_TAB});
    EXPECT_EQ(GetFocus(), HandleOf(*form.ButtonClear));
}

TEST_F(Win32FormTest, AltCClearsTheResultsFromAnyControlAndEnterPressesAFocusedButton) {
    form.Memo1->AddLine("first");
    SetFocus(HandleOf(*form.Memo1));
    ui_test::TypeKeys({VK_MENU, 'C'});
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());

    form.Memo1->AddLine("second");
    SetFocus(HandleOf(*form.LoopCountEdit));
    ui_test::TypeKeys({VK_MENU, 'C'});
    EXPECT_THAT(form.Memo1->Lines(), IsEmpty());
    EXPECT_EQ(form.LoopCountEdit->Text(), "1000"); // nothing typed into the edit

    SetFocus(HandleOf(*form.Loop1Button));
    ui_test::TypeKeys({VK_RETURN});
    EXPECT_EQ(form.LoopCountEdit->Text(), "1");
    ui_test::TypeKeys({VK_TAB});
    ui_test::TypeKeys({VK_SPACE});
    EXPECT_EQ(form.LoopCountEdit->Text(), "1000");
    EXPECT_THAT(recorder::Calls(), IsEmpty());
}

TEST_F(Win32FormTest, ARadioItemPickedByTheUserIsTheOnlyOneSelected) {
    int clicks = 0;
    form.ADBufRadios->SetOnClick([&clicks](ui::Control &) { ++clicks; });
    SendMessageW(Item(form.ADBufRadios, 0), BM_CLICK, 0, 0);
    EXPECT_EQ(form.ADBufRadios->ItemIndex(), 0);
    EXPECT_EQ(SendMessageW(Item(form.ADBufRadios, 1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.InitResetRadios->ItemIndex(), 1); // the other group keeps its own
    form.ADBufRadios->SetItemIndex(2);               // past the items
    EXPECT_EQ(form.ADBufRadios->ItemIndex(), -1);
    EXPECT_EQ(clicks, 1); // set from code: no click
}

TEST_F(Win32FormTest, TheErrorBoxHasTheErrorIconTheProgramsTitleAndTheWholeText) {
    form.LoopCountEdit->SetText("abc");
    const auto boxes = ui_test::DismissMessageBoxes([&] { ui_test::Click(*form.Button1); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(boxes[0].title, "ui_win32_toolkit_tests");
    EXPECT_EQ(boxes[0].text, "'abc' is not a valid integer value.");

    // Shown as it is: an "&" is no shortcut, a long text is not cut.
    const std::string text = "'R&D " + std::string(3000, '9') + "' is not a valid integer value.";
    const auto literal =
        ui_test::DismissMessageBoxes([&] { ui::ShowErrorBox("ui_win32_toolkit_tests", text); });
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].text, text);
}

BOOL CALLBACK NoteTextStyleAndDismiss(HWND window, LPARAM style) {
    HWND text = GetDlgItem(window, 0xFFFF);
    if (text != nullptr) {
        *reinterpret_cast<DWORD *>(style) = StyleOf(text);
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    return TRUE;
}

TEST(Win32MessageBox, ShowsItsTextWithoutShortcutLetters) {
    // The box's own text control, read while it is up.
    DWORD textStyle = 0;
    ui_test::Later([&textStyle] {
        EnumThreadWindows(GetCurrentThreadId(), &NoteTextStyleAndDismiss,
                          reinterpret_cast<LPARAM>(&textStyle));
    });
    ui::ShowErrorBox("title", "R&D");
    EXPECT_NE(textStyle & SS_NOPREFIX, 0u);
}

} // namespace
