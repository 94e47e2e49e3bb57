#pragma once

// The window's controls as the user first sees them, written once for
// every toolkit: each toolkit's tests describe the controls that its
// window shows and check them here against the form's definition.

#include "ui/Layout.h"
#include "ui/Toolkit.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui_test {

// The kind of control in the words of the form's table ("push button",
// "check box", "radio group", "single-line edit", "multi-line text box",
// "label"), which a toolkit's test gives for each of its widgets.
std::string_view KindName(ui::ControlKind kind);

// A control as the toolkit's window shows it.
struct ShownControl {
    std::string name;
    std::string kind;  // KindName's words; anything else for a widget the table has no kind for
    ui::Bounds bounds; // in the form's client area
    std::string caption;
    bool visible;
};

// Checks the controls that the window shows, in the window's order,
// against the form's definition: one per row of the table, in its order,
// of its kind and caption, visible, where the layout places it in a client
// area of `client` pixels at `dpi`. Also checks that the definition is the
// window's first look as the user knows it.
void ExpectControlsAsDefined(std::span<const ShownControl> shown, const ui::Extent &client,
                             int dpi);

// The names of the form's controls in the order that Tab visits them, from
// the first: the table's order, without the labels, which take no focus.
std::vector<std::string> ExpectedTabOrder();

} // namespace ui_test
