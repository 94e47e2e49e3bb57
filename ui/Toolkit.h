#pragma once

// The window toolkit as the window's behaviour sees it: a form created from
// a table of controls, the controls' state and click events, the operation
// that handles all pending window events, and the error box. The window's
// behaviour (ui/MainUnit) is written once against this; each toolkit folder
// (ui/qt, ui/win32) implements it, and a build links exactly one.
//
// Texts are UTF-8 throughout and may hold any character, NUL included.

#include "speedtest/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class ControlKind {
    pushButton,
    checkBox,
    radioGroup, // a captioned group of radio items
    edit,       // single-line
    memo,       // multi-line, editable, lines wrap, no scroll bars
    label,      // fixed size, takes no focus
};

// The edges of the form's client area that a control keeps its distance
// to: a control anchored left and right widens with the form.
enum Anchor : std::uint8_t {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

// One row of a form's control table.
struct ControlDef {
    ControlKind kind;
    std::string_view name;
    int left;
    int top;
    int width;
    int height;
    // A button's, check box's, group's or label's caption ("&" marks the
    // next letter as its Alt shortcut and is not shown; "&&" shows one "&"),
    // or the text of an edit or memo.
    std::string_view caption;
    std::uint8_t anchors = akLeft | akTop;
    bool checked = false;                    // a check box's state
    std::span<const std::string_view> items; // a radio group's items
    int itemIndex = -1;                      // a radio group's selected item
};

// A form: its caption, client size and font at 96 dots per inch, and its
// controls in tab order. Its background is the system's button face; it is
// centred on the screen when first shown.
struct FormDef {
    std::string_view name;
    std::string_view caption;
    int clientWidth;
    int clientHeight;
    std::string_view fontName;
    int fontPoints;
    std::span<const ControlDef> controls;
};

// A control of a form. The form's window owns it.
class Control {
public:
    virtual ~Control() = default;
    virtual std::string_view Name() const = 0;
    // Called after the user clicked the control (a check box has already
    // changed its state). Setting a control's state from code calls nothing.
    virtual void SetOnClick(std::function<void(Control &sender)> handler) = 0;
};

class PushButton : public virtual Control {
public:
    virtual std::string Caption() const = 0;
};

class CheckBox : public virtual Control {
public:
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
};

class RadioGroup : public virtual Control {
public:
    virtual std::vector<std::string> Items() const = 0;
    // The selected item, or -1 when none is.
    virtual int ItemIndex() const = 0;
    // An index outside the items selects none.
    virtual void SetItemIndex(int index) = 0;
};

// A single-line edit. It holds text of any length.
class Edit : public virtual Control {
public:
    virtual std::string Text() const = 0;
    virtual void SetText(std::string_view text) = 0;
};

// A multi-line text box as the run's results box. Each line added ends with
// a line break and shows at once, without other events being handled.
class Memo : public virtual Control, public speedtest::TResultSink {
public:
    // The lines as they stand, whether added or typed.
    virtual std::vector<std::string> Lines() const = 0;
};

class Label : public virtual Control {};

// What a form asks of its owner.
class FormEvents {
public:
    virtual ~FormEvents() = default;
    // The user asks to close the form; false keeps it open.
    virtual bool CloseQuery() = 0;
};

// A form's window with the controls of its table.
class FormWindow {
public:
    virtual ~FormWindow() = default;
    // The controls in table order.
    virtual std::span<Control *const> Controls() const = 0;
    virtual void Show() = 0;
    // Closes the form, asking its owner first as a user's close does.
    virtual void Close() = 0;
};

// Creates the window of a form and its controls; `events` must outlive it.
std::unique_ptr<FormWindow> CreateFormWindow(const FormDef &form, FormEvents &events);

// Handles all pending window events and returns.
void ProcessMessages();

// A modal message box with the error icon.
void ShowErrorBox(std::string_view title, std::string_view text);

// The toolkit's application object: one per program, created before any
// window.
class Application {
public:
    virtual ~Application() = default;
    // The message loop, until the main window closes. Returns the exit status.
    virtual int Run() = 0;
};

// Called when the toolkit finds no display to show windows on, with the
// toolkit's own words for it; it must end the program and not return.
using NoDisplayHandler = void (*)(std::string_view detail);

// Opens the toolkit for the program's arguments (argc and argv must outlive
// the application).
std::unique_ptr<Application> OpenApplication(int &argc, char **argv, NoDisplayHandler noDisplay);

} // namespace ui
