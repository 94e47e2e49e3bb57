// The toolkit interface on the Win32 API: the form, the message loop and
// the pump with the dialog keyboard handling, the error box and the
// application object.
#include "platform/windows_api.h"
#include "ui/Toolkit.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Form.h"
#include "ui/win32/Win32Layout.h"

#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

namespace win32 {

namespace {

constexpr wchar_t kFormClass[] = L"OstrelSpeedTestForm";
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW;
// Tab and the arrow keys go through the controls as in a dialog.
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
// Above the dialog codes (IDOK = 1 ... IDCONTINUE = 11) that the keyboard
// handling sends as commands.
constexpr int kFirstControlId = 100;
// The program's icon in its resources (ostrel-speedtest.rc).
constexpr WORD kIconId = 1;

NoDisplayHandler noDisplayHandler = nullptr;

// Functions of newer Windows, looked up when first needed; without them
// (before Windows 10) the system scales the window itself.
template <class Function> Function *User32Function(const char *name) {
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Function *>(reinterpret_cast<void (*)()>(address));
}

// The outer size of a window whose client area is `client` pixels.
Extent OuterExtent(const Extent &client, int dpi) {
    RECT rect{0, 0, client.width, client.height};
    using AdjustForDpi = BOOL WINAPI(RECT *, DWORD, BOOL, DWORD, UINT);
    static AdjustForDpi *const adjustForDpi =
        User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (adjustForDpi != nullptr) {
        adjustForDpi(&rect, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(dpi));
    } else {
        AdjustWindowRectEx(&rect, kFormStyle, FALSE, kFormExStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

Bounds WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &area = monitor.rcWork;
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

int TextHeightOf(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return static_cast<int>(metrics.tmHeight);
}

Win32Control *Win32ControlOf(const Control &control) {
    return dynamic_cast<Win32Control *>(const_cast<Control *>(&control));
}

class Win32FormWindow;
// The first form created is the main window: the message loop runs until
// it closes.
Win32FormWindow *mainForm = nullptr;

class Win32FormWindow final : public FormWindow {
public:
    Win32FormWindow(const FormDef &form, FormEvents &events);
    ~Win32FormWindow() override;
    Win32FormWindow(const Win32FormWindow &) = delete;
    Win32FormWindow &operator=(const Win32FormWindow &) = delete;

    std::span<Control *const> Controls() const override { return controls_; }
    void Show() override;
    void Close() override { SendMessageW(handle_, WM_CLOSE, 0, 0); }

    HWND Handle() const { return handle_; }
    bool IsOpen() const { return IsWindowVisible(handle_) != FALSE; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    // The controls of the table, at their places, in the font.
    void CreateControls(const FormDef &form);
    // The form's font at the monitor's pixels per inch, for the form and
    // its controls.
    void UseFont(int dpi);
    void Layout();
    Win32Control *ControlOf(HWND window) const;
    void Command(WPARAM wParam, LPARAM lParam);
    void FocusNextControl(WPARAM wParam, LPARAM lParam);
    // Whether it handled the activation.
    bool Activate(WPARAM wParam);

    FormEvents &events_;
    Extent designClient_;
    std::wstring fontName_;
    int fontPoints_;
    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = kDesignDpi;
    int textHeight_ = 0;
    std::vector<std::unique_ptr<Win32Control>> owned_;
    std::vector<Control *> controls_;
    // The control that has the focus while the window is active.
    HWND focus_ = nullptr;
    bool shown_ = false;
};

ATOM RegisterFormClass() {
    static const ATOM atom = [] {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = DefWindowProcW; // each form installs its own
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kFormClass;
        return RegisterClassExW(&windowClass);
    }();
    return atom;
}

bool IsFormWindow(HWND window) {
    return window != nullptr &&
           GetClassLongPtrW(window, GCW_ATOM) == static_cast<ULONG_PTR>(RegisterFormClass());
}

Win32FormWindow::Win32FormWindow(const FormDef &form, FormEvents &events)
    : events_(events), designClient_(DesignClient(form)), fontName_(platform::Widen(form.fontName)),
      fontPoints_(form.fontPoints) {
    RegisterFormClass();
    handle_ =
        CreateWindowExW(kFormExStyle, kFormClass, platform::Widen(form.caption).c_str(), kFormStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, form.clientWidth, form.clientHeight, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (handle_ == nullptr) {
        const std::string detail =
            "cannot create a window, Windows error " + std::to_string(GetLastError());
        if (noDisplayHandler != nullptr) {
            noDisplayHandler(detail);
        }
        throw std::runtime_error(detail);
    }
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    if (mainForm == nullptr) {
        mainForm = this;
    }
    dpi_ = DpiOf(handle_);
    UseFont(dpi_);
    const Extent outer = OuterExtent(Scaled(designClient_, dpi_), dpi_);
    SetWindowPos(handle_, nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls(form);
    // The first control in the tab order has the focus when the window is
    // first activated.
    focus_ = GetNextDlgTabItem(handle_, nullptr, FALSE);
}

Win32FormWindow::~Win32FormWindow() {
    if (mainForm == this) {
        mainForm = nullptr;
    }
    DestroyWindow(handle_);
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

void Win32FormWindow::CreateControls(const FormDef &form) {
    RECT client{};
    GetClientRect(handle_, &client);
    int nextId = kFirstControlId;
    const ControlParent parent{
        handle_, font_, textHeight_, dpi_, designClient_, {client.right, client.bottom}, nextId};
    for (const ControlDef &def : form.controls) {
        std::unique_ptr<Win32Control> control;
        switch (def.kind) {
        case ControlKind::pushButton:
            control = std::make_unique<Win32PushButton>(def, parent);
            break;
        case ControlKind::checkBox:
            control = std::make_unique<Win32CheckBox>(def, parent);
            break;
        case ControlKind::radioGroup:
            control = std::make_unique<Win32RadioGroup>(def, parent);
            break;
        case ControlKind::edit:
            control = std::make_unique<Win32Edit>(def, parent);
            break;
        case ControlKind::memo:
            control = std::make_unique<Win32Memo>(def, parent);
            break;
        case ControlKind::label:
            control = std::make_unique<Win32Label>(def, parent);
            break;
        }
        controls_.push_back(control.get());
        owned_.push_back(std::move(control));
    }
}

void Win32FormWindow::UseFont(int dpi) {
    HFONT previous = font_;
    font_ = CreateFontW(-MulDiv(fontPoints_, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, fontName_.c_str());
    textHeight_ = TextHeightOf(handle_, font_);
    for (const auto &control : owned_) {
        control->SetFont(font_);
    }
    if (previous != nullptr) {
        DeleteObject(previous);
    }
}

void Win32FormWindow::Layout() {
    RECT client{};
    GetClientRect(handle_, &client);
    const Extent extent{client.right, client.bottom};
    for (const auto &control : owned_) {
        control->Place(
            PlacedBounds(control->Design(), control->Anchors(), designClient_, extent, dpi_),
            textHeight_, dpi_);
    }
}

void Win32FormWindow::Show() {
    if (!shown_) {
        shown_ = true;
        const Bounds placed =
            FirstPlacement(OuterExtent(Scaled(designClient_, dpi_), dpi_), WorkAreaOf(handle_));
        SetWindowPos(handle_, nullptr, placed.left, placed.top, placed.width, placed.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
}

Win32Control *Win32FormWindow::ControlOf(HWND window) const {
    for (const auto &control : owned_) {
        if (control->Owns(window)) {
            return control.get();
        }
    }
    return nullptr;
}

LRESULT CALLBACK Win32FormWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto *form = reinterpret_cast<Win32FormWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Handle(message, wParam, lParam);
}

LRESULT Win32FormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(wParam, lParam);
        return 0;
    case WM_NEXTDLGCTL:
        FocusNextControl(wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        if (Activate(wParam)) {
            return 0;
        }
        break;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_DPICHANGED: {
        // The window's new size lays the controls out again.
        dpi_ = HIWORD(wParam);
        UseFont(dpi_);
        const RECT &suggested = *reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        // Closed, the window is only hidden: its owner may show it again.
        if (events_.CloseQuery()) {
            ShowWindow(handle_, SW_HIDE);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

void Win32FormWindow::Command(WPARAM wParam, LPARAM lParam) {
    auto *sender = reinterpret_cast<HWND>(lParam);
    if (sender != nullptr && HIWORD(wParam) == BN_CLICKED) {
        if (Win32Control *control = ControlOf(sender)) {
            control->Clicked();
        }
        return;
    }
    // Enter, which the keyboard handling sends as IDOK when no button is
    // the default, presses the push button that has the focus.
    if (sender == nullptr && LOWORD(wParam) == IDOK) {
        HWND focus = GetFocus();
        if (dynamic_cast<Win32PushButton *>(ControlOf(focus)) != nullptr) {
            SendMessageW(focus, BM_CLICK, 0, 0);
        }
    }
}

// What a dialog does when a control asks for the next one (a multi-line
// edit does on Tab): the next or previous control in the tab order, or the
// one given, takes the focus, with an edit's text selected.
void Win32FormWindow::FocusNextControl(WPARAM wParam, LPARAM lParam) {
    HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(handle_, GetFocus(), wParam != 0);
    if (next == nullptr) {
        return;
    }
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(next, EM_SETSEL, 0, -1);
    }
    SetFocus(next);
}

// The focus returns to the control that had it when the window is active
// again.
bool Win32FormWindow::Activate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle_, focus)) {
            focus_ = focus;
        }
        return true;
    }
    if (focus_ == nullptr) {
        return false;
    }
    SetFocus(focus_);
    return true;
}

// Handles one message as a dialog's loop does: Tab, the arrow keys, Enter
// and Alt with a caption's underlined letter work in the forms.
void Dispatch(MSG &message) {
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (IsFormWindow(root) && IsDialogMessageW(root, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

class Win32Application final : public Application {
public:
    int Run() override {
        MSG message{};
        while (mainForm != nullptr && mainForm->IsOpen()) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                return static_cast<int>(message.wParam); // WM_QUIT
            }
            if (got < 0) {
                return EXIT_FAILURE;
            }
            Dispatch(message);
        }
        return EXIT_SUCCESS;
    }
};

} // namespace

HWND HandleOf(const FormWindow &window) {
    return dynamic_cast<const Win32FormWindow &>(window).Handle();
}

HWND HandleOf(const Control &control) {
    return Win32ControlOf(control)->Handle();
}

int DpiOf(HWND window) {
    using GetDpiForWindow = UINT WINAPI(HWND);
    static GetDpiForWindow *const getDpiForWindow =
        User32Function<GetDpiForWindow>("GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        return static_cast<int>(getDpiForWindow(window));
    }
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi;
}

} // namespace win32

std::unique_ptr<FormWindow> CreateFormWindow(const FormDef &form, FormEvents &events) {
    return std::make_unique<win32::Win32FormWindow>(form, events);
}

void ProcessMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            // Left for the message loop, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        win32::Dispatch(message);
    }
}

void ShowErrorBox(std::string_view title, std::string_view text) {
    // Modal to the window the user works in.
    MessageBoxW(GetActiveWindow(), platform::Widen(text).c_str(), platform::Widen(title).c_str(),
                MB_OK | MB_ICONERROR);
}

std::unique_ptr<Application> OpenApplication(int & /*argc*/, char ** /*argv*/,
                                             NoDisplayHandler noDisplay) {
    win32::noDisplayHandler = noDisplay;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    return std::make_unique<win32::Win32Application>();
}

} // namespace ui
