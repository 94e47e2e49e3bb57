// The behaviour tests' user on Win32, under Wine's null display driver.
#include "ui/win32/tests/Win32Driver.h"

#include "platform/windows_api.h"
#include "ui/tests/Driver.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Form.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace ui_test {

namespace {

constexpr UINT kRunLater = WM_APP + 1;

// A message-only window that runs the actions given to Later.
class LaterWindow {
public:
    LaterWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"OstrelTestLater";
        RegisterClassW(&windowClass);
        handle_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    }

    // The action is queued before its message is posted, so the window procedure finds it there.
    // Post returns at once; the action runs when this thread next dispatches messages, which may
    // be inside a modal box's loop.
    void Post(std::function<void()> action) {
        actions_.push_back(std::move(action));
        PostMessageW(handle_, kRunLater, 0, 0);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    std::deque<std::function<void()>> actions_;

    friend LaterWindow &Laters();
};

// Created on first use, so the window belongs to the thread that makes the first call, and that
// thread has to handle its messages.
LaterWindow &Laters() {
    static LaterWindow window;
    return window;
}

LRESULT CALLBACK LaterWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This test has to come before the call to Laters(): creating the window already sends
    // messages here while the static object is still under construction, and asking for it then
    // would re-enter its initialization.
    if (message != kRunLater) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LaterWindow &laters = Laters();
    if (!laters.actions_.empty()) {
        // The action leaves the queue before it runs. It may open a modal box whose loop
        // dispatches the next kRunLater, and that nested call must find the following action, not
        // this one.
        const std::function<void()> action = std::move(laters.actions_.front());
        laters.actions_.pop_front();
        action();
    }
    return 0;
}

// The message boxes seen while DismissMessageBoxes runs its action.
std::vector<ShownBox> *shownBoxes = nullptr;
// Boxes already answered. A box can still be visible at the next timer tick, and this list keeps
// it from being recorded twice.
std::vector<HWND> dismissed;

bool HasErrorIcon(HWND box) {
    // The system's icons are shared, so loading one again gives the same handle and comparing
    // handles is enough.
    const HICON errorIcon = LoadIconW(nullptr, IDI_ERROR);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        if ((style & SS_TYPEMASK) == SS_ICON &&
            reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == errorIcon) {
            return true;
        }
    }
    return false;
}

// Called for each top-level window of the thread; returning TRUE keeps the enumeration going.
// Message boxes are recognised by the system's dialog class, #32770, and hidden ones are passed
// over until they show.
BOOL CALLBACK NoteMessageBox(HWND window, LPARAM /*unused*/) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring_view(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    for (HWND seen : dismissed) {
        if (seen == window) {
            return TRUE;
        }
    }
    dismissed.push_back(window);
    // The text is the dialog item 0xFFFF of a message box.
    shownBoxes->push_back({HasErrorIcon(window), platform::Narrow(ui::win32::WindowText(window)),
                           platform::Narrow(ui::win32::WindowText(GetDlgItem(window, 0xFFFF)))});
    // Posted, not sent, so the box closes from its own message loop after this callback has
    // returned.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void CALLBACK LookForMessageBoxes(HWND /*window*/, UINT /*message*/, UINT_PTR /*id*/,
                                  DWORD /*time*/) {
    EnumThreadWindows(GetCurrentThreadId(), &NoteMessageBox, 0);
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

void UseOwnDesktop() {
    // The process id in the name keeps test programs that run at the same time on separate
    // desktops. SetThreadDesktop fails once the thread has windows, so this must come before any
    // are created.
    const std::wstring name = L"ostrel-test-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr || SetThreadDesktop(desktop) == FALSE) {
        ADD_FAILURE() << "no desktop of its own, Windows error " << GetLastError();
    }
}

bool HandleMessagesUntil(const std::function<bool()> &done) {
    const ULONGLONG end = GetTickCount64() + 2000;
    while (!done()) {
        // The limit is only checked between rounds, so an action that blocks inside
        // ProcessMessages can outlast it.
        if (GetTickCount64() > end) {
            return false;
        }
        ui::ProcessMessages();
        // Sleeps until a message arrives, but at most 10 ms, so that a condition that changes
        // without a message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void TypeKeys(std::initializer_list<WORD> keys) {
    // For VK_MENU, 'C' this becomes four inputs: Alt down, C down, C up, Alt up. One SendInput
    // call inserts them together, so no other input comes between them.
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        inputs.push_back(KeyInput(key, false));
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        inputs.push_back(KeyInput(*key, true));
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // The keys arrive through the queue, and the characters they make are
    // posted to it.
    HandleMessagesUntil([] { return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) == 0; });
}

void ShowForm(TForm1 &form) {
    form.Show();
    HWND window = ui::win32::HandleOf(form.Window());
    SetForegroundWindow(window);
    ASSERT_TRUE(HandleMessagesUntil(
        [window] { return IsWindowVisible(window) != FALSE && GetForegroundWindow() == window; }));
}

bool IsShown(const TForm1 &form) {
    return IsWindowVisible(ui::win32::HandleOf(form.Window())) != FALSE;
}

// The message is sent, so the click's handler has finished when this returns. If the handler opens
// a modal box, Click waits until that box is closed.
void Click(ui::Control &control) {
    // The button's own press and release, as the mouse gives them.
    SendMessageW(ui::win32::HandleOf(control), BM_CLICK, 0, 0);
}

void Later(std::function<void()> action) {
    Laters().Post(std::move(action));
}

// Answers each message box the action opens with OK and returns them in the order seen. The list
// must be in place before the timer starts, because NoteMessageBox writes through shownBoxes
// without a check. Calls must not be nested, as the inner one would leave the pointer null for the
// outer.
std::vector<ShownBox> DismissMessageBoxes(const std::function<void()> &action) {
    std::vector<ShownBox> boxes;
    shownBoxes = &boxes;
    dismissed.clear();
    // A modal box runs its own message loop, which calls the timer.
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &LookForMessageBoxes);
    action();
    KillTimer(nullptr, timer);
    shownBoxes = nullptr;
    return boxes;
}

} // namespace ui_test
