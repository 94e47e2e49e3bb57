#pragma once

// The toolkit interface's controls on the Win32 common controls: each a
// child window of the form (a radio group is its group box and one radio
// button per item, all children of the form so that the dialog keyboard
// handling reaches every item).

#include "ui/Toolkit.h"
#include "ui/win32/Win32Layout.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::win32 {

// What creating a control needs from its form: controls are created at
// their place, in the form's font, before the form is first shown.
struct ControlParent {
    HWND form;
    HFONT font;
    int textHeight; // of a line of the font, in pixels
    int dpi;
    Extent designClient;
    Extent client;
    // The next free control identifier; identifiers start above the dialog
    // codes (IDOK, IDCANCEL, ...) that the keyboard handling sends.
    int &nextId;
};

// What every control has: its name, its windows, its table row and its
// click handler.
class Win32Control : public virtual Control {
public:
    Win32Control(const ControlDef &def, HWND handle);
    ~Win32Control() override = default;
    Win32Control(const Win32Control &) = delete;
    Win32Control &operator=(const Win32Control &) = delete;

    std::string_view Name() const override { return name_; }
    void SetOnClick(std::function<void(Control &sender)> handler) override {
        onClick_ = std::move(handler);
    }

    // The control's main window (a radio group's box).
    HWND Handle() const { return handle_; }
    const Bounds &Design() const { return design_; }
    Anchoring Anchors() const { return anchoring_; }

    // Puts the control at `bounds` in the form's client area; textHeight is
    // the height of a line of the form's font, in pixels.
    virtual void Place(const Bounds &bounds, int textHeight, int dpi);
    virtual void SetFont(HFONT font);
    // Whether the window is one of the control's.
    virtual bool Owns(HWND window) const { return window == handle_; }
    // A user's click on one of the control's windows (BN_CLICKED).
    void Clicked();

private:
    std::string name_;
    HWND handle_;
    Bounds design_;
    Anchoring anchoring_;
    std::function<void(Control &)> onClick_;
};

class Win32PushButton final : public Win32Control, public PushButton {
public:
    Win32PushButton(const ControlDef &def, const ControlParent &parent);
    std::string Caption() const override;
};

class Win32CheckBox final : public Win32Control, public CheckBox {
public:
    Win32CheckBox(const ControlDef &def, const ControlParent &parent);
    bool Checked() const override;
    void SetChecked(bool checked) override;
};

class Win32RadioGroup final : public Win32Control, public RadioGroup {
public:
    Win32RadioGroup(const ControlDef &def, const ControlParent &parent);
    std::vector<std::string> Items() const override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;

    void Place(const Bounds &bounds, int textHeight, int dpi) override;
    void SetFont(HFONT font) override;
    bool Owns(HWND window) const override;
    // The radio button of an item.
    HWND Item(std::size_t index) const { return items_.at(index); }

private:
    // Tab reaches the group through its selected item, or its first when
    // none is selected.
    void KeepReachableByTab();

    std::vector<HWND> items_;
};

// A single-line edit without a length limit.
class Win32Edit final : public Win32Control, public Edit {
public:
    Win32Edit(const ControlDef &def, const ControlParent &parent);
    std::string Text() const override;
    void SetText(std::string_view text) override;
};

// A multi-line edit without scroll bars or a length limit whose lines wrap.
class Win32Memo final : public Win32Control, public Memo {
public:
    Win32Memo(const ControlDef &def, const ControlParent &parent);
    // Appends the line at the end and paints the box at once, without
    // handling any other message, so each line shows as it is added.
    void AddLine(std::string_view line) override;
    void ClearLines() override;
    std::vector<std::string> Lines() const override;
};

class Win32Label final : public Win32Control, public Label {
public:
    Win32Label(const ControlDef &def, const ControlParent &parent);
};

// The text of a window.
std::wstring WindowText(HWND window);

} // namespace ui::win32
