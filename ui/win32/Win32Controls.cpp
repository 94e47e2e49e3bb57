/*
 * Builds the toolkit's controls from the system's BUTTON, EDIT and STATIC windows. Each
 * constructor creates its child window at the place worked out from its table row and the form's
 * present size, then hands the handle to Win32Control, which later messages go through. Text,
 * check marks and the selected item live in the windows themselves and are read back on every
 * query, so there is no second copy to keep in step. Moves and font changes arrive through Place
 * and SetFont, which a radio group extends to its item windows.
 */
#include "ui/win32/Win32Controls.h"

#include "platform/windows_api.h"

#include <stdexcept>

namespace ui::win32 {

namespace {

// Every control is its own group for the arrow keys, except a radio
// group's items, which share their group.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The control's place in the form as it is now.
Bounds PlaceOf(const ControlDef &def, const ControlParent &parent) {
    return PlacedBounds(def, parent.designClient, parent.client, parent.dpi);
}

HWND CreateChild(const wchar_t *windowClass, std::string_view text, DWORD style, DWORD exStyle,
                 const Bounds &bounds, const ControlParent &parent) {
    // nextId refers to the form's counter, so it advances even through a const parent. A radio
    // group with three items uses four identifiers, its box first.
    const int id = parent.nextId++;
    HWND window = CreateWindowExW(
        exStyle, windowClass, platform::Widen(text).c_str(), kChild | style, bounds.left,
        bounds.top, bounds.width, bounds.height, parent.form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        throw std::runtime_error("cannot create the control " + std::string(text));
    }
    // A new window starts with the system font. The control only borrows this one, so the font
    // must outlive its use here.
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(parent.font), FALSE);
    return window;
}

HWND CreateChild(const wchar_t *windowClass, const ControlDef &def, DWORD style, DWORD exStyle,
                 const ControlParent &parent) {
    return CreateChild(windowClass, def.caption, style, exStyle, PlaceOf(def, parent), parent);
}

// SWP_NOZORDER keeps the stacking order, which is also the tab order, and makes the null second
// argument ignored.
void Move(HWND window, const Bounds &bounds) {
    SetWindowPos(window, nullptr, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetStyleFlag(HWND window, DWORD flag, bool on) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD changed = on ? (style | flag) : (style & ~flag);
    if (changed != style) {
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(changed));
    }
}

bool IsChecked(HWND button) {
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetCheck(HWND button, bool checked) {
    SendMessageW(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Edits hold text of any length: the default limit is 32767 characters.
void RemoveLengthLimit(HWND edit) {
    // Zero asks for the largest limit the edit supports, not for an empty text.
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
}

// Line breaks as an edit shows them: CR LF.
std::wstring WithEditLineBreaks(std::wstring_view text) {
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            result += L"\r\n";
            // Takes CR LF as one break, so that it is not doubled: "a\r\nb\nc" becomes three
            // lines, not four.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One more character for the terminating null. The reported length can exceed the real one, so
    // the text is cut to what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

// Takes a window that already exists and never destroys it; Windows does that along with the
// parent form.
Win32Control::Win32Control(const ControlDef &def, HWND handle)
    : name_(def.name), handle_(handle), design_(DesignBounds(def)), anchoring_(AnchoringOf(def)) {}

void Win32Control::Place(const Bounds &bounds, int /*textHeight*/, int /*dpi*/) {
    Move(handle_, bounds);
}

void Win32Control::SetFont(HFONT font) {
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Win32Control::Clicked() {
    if (onClick_) {
        onClick_(*this);
    }
}

Win32PushButton::Win32PushButton(const ControlDef &def, const ControlParent &parent)
    : Win32Control(def,
                   CreateChild(L"BUTTON", def, WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, parent)) {}

std::string Win32PushButton::Caption() const {
    return platform::Narrow(WindowText(Handle()));
}

// BS_AUTOCHECKBOX makes the button flip its own mark on a click, so no code here has to.
Win32CheckBox::Win32CheckBox(const ControlDef &def, const ControlParent &parent)
    : Win32Control(
          def, CreateChild(L"BUTTON", def, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, parent)) {
    SetCheck(Handle(), def.checked);
}

bool Win32CheckBox::Checked() const {
    return IsChecked(Handle());
}

// BM_SETCHECK sends no BN_CLICKED, so setting the mark from code does not run the click handler.
void Win32CheckBox::SetChecked(bool checked) {
    SetCheck(Handle(), checked);
}

Win32RadioGroup::Win32RadioGroup(const ControlDef &def, const ControlParent &parent)
    : Win32Control(def, CreateChild(L"BUTTON", def, WS_GROUP | BS_GROUPBOX, 0, parent)) {
    const Bounds group = PlaceOf(def, parent);
    const int count = static_cast<int>(def.items.size());
    for (int i = 0; i < count; ++i) {
        // Only the first item opens a group; the others join it, so the arrow keys move among them
        // and checking one by a click clears the rest.
        const DWORD first = i == 0 ? WS_GROUP : 0;
        items_.push_back(CreateChild(
            L"BUTTON", def.items[static_cast<std::size_t>(i)], first | BS_AUTORADIOBUTTON, 0,
            RadioItemBounds(group, count, i, parent.textHeight, parent.dpi), parent));
    }
    SetItemIndex(def.itemIndex);
}

std::vector<std::string> Win32RadioGroup::Items() const {
    std::vector<std::string> items;
    for (HWND item : items_) {
        items.push_back(platform::Narrow(WindowText(item)));
    }
    return items;
}

int Win32RadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (IsChecked(items_[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// An index that matches no item, such as -1, clears them all. The tab stop is set last because it
// depends on the marks just made.
void Win32RadioGroup::SetItemIndex(int index) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        SetCheck(items_[i], static_cast<int>(i) == index);
    }
    KeepReachableByTab();
}

void Win32RadioGroup::KeepReachableByTab() {
    const int selected = ItemIndex();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Exactly one item gets the tab stop: with item 2 selected it is item 2, with none
        // selected item 0.
        SetStyleFlag(items_[i], WS_TABSTOP, static_cast<int>(i) == (selected < 0 ? 0 : selected));
    }
}

void Win32RadioGroup::Place(const Bounds &bounds, int textHeight, int dpi) {
    Win32Control::Place(bounds, textHeight, dpi);
    const int count = static_cast<int>(items_.size());
    // The items are children of the form, not of the box, so moving the box does not carry them
    // along.
    for (int i = 0; i < count; ++i) {
        Move(items_[static_cast<std::size_t>(i)],
             RadioItemBounds(bounds, count, i, textHeight, dpi));
    }
}

void Win32RadioGroup::SetFont(HFONT font) {
    Win32Control::SetFont(font);
    for (HWND item : items_) {
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

bool Win32RadioGroup::Owns(HWND window) const {
    if (window == Handle()) {
        return true;
    }
    for (HWND item : items_) {
        if (item == window) {
            return true;
        }
    }
    return false;
}

// ES_AUTOHSCROLL lets typing go on past the box's width; the length limit is a separate matter,
// lifted below.
Win32Edit::Win32Edit(const ControlDef &def, const ControlParent &parent)
    : Win32Control(def, CreateChild(L"EDIT", def, WS_TABSTOP | WS_GROUP | ES_LEFT | ES_AUTOHSCROLL,
                                    WS_EX_CLIENTEDGE, parent)) {
    RemoveLengthLimit(Handle());
}

std::string Win32Edit::Text() const {
    return platform::Narrow(WindowText(Handle()));
}

void Win32Edit::SetText(std::string_view text) {
    SetWindowTextW(Handle(), platform::Widen(text).c_str());
}

// No horizontal scrolling, so lines wrap; the box scrolls by itself to keep
// the caret, after the last line added, in view. Enter breaks the line; Tab
// leaves the box, as in a dialog.
Win32Memo::Win32Memo(const ControlDef &def, const ControlParent &parent)
    : Win32Control(def, CreateChild(L"EDIT", def,
                                    WS_TABSTOP | WS_GROUP | ES_LEFT | ES_MULTILINE | ES_WANTRETURN |
                                        ES_AUTOVSCROLL,
                                    WS_EX_CLIENTEDGE, parent)) {
    RemoveLengthLimit(Handle());
}

// With "ab" typed in the box, adding "c" gives "ab\r\nc\r\n". The text then ends in a break, so
// adding "d" puts no further break before it.
void Win32Memo::AddLine(std::string_view line) {
    HWND memo = Handle();
    const auto length = static_cast<WPARAM>(GetWindowTextLengthW(memo));
    std::wstring added;
    // Text typed after the last line break stays a line of its own: the
    // last line is empty only when the text ends with a line break.
    const LRESULT lastLine = SendMessageW(memo, EM_GETLINECOUNT, 0, 0) - 1;
    const LRESULT lastLineStart =
        SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
    // EM_LINELENGTH expects a character position rather than a line number, hence the EM_LINEINDEX
    // step before it.
    if (SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(lastLineStart), 0) > 0) {
        added = L"\r\n";
    }
    added += WithEditLineBreaks(platform::Widen(line));
    added += L"\r\n";
    // An empty selection at the end turns the replacement into an insertion there, wherever the
    // user had left the caret.
    SendMessageW(memo, EM_SETSEL, length, static_cast<LPARAM>(length));
    SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    UpdateWindow(memo);
}

void Win32Memo::ClearLines() {
    SetWindowTextW(Handle(), L"");
}

// Splits the whole text at its real breaks, so a line wrapped on screen stays one entry. A closing
// break adds no empty entry: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Win32Memo::Lines() const {
    const std::wstring text = WindowText(Handle());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(platform::Narrow(std::wstring_view(text).substr(start)));
            break;
        }
        lines.push_back(platform::Narrow(std::wstring_view(text).substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// WS_GROUP also ends the group of a radio group created just before, so its arrow keys stop short
// of the label.
Win32Label::Win32Label(const ControlDef &def, const ControlParent &parent)
    : Win32Control(def, CreateChild(L"STATIC", def, WS_GROUP | SS_LEFT, 0, parent)) {}

} // namespace ui::win32
