#pragma once

// Where the parts of a Win32 control go that the form's table does not
// place itself; the rest of the layout is the toolkits' shared one
// (ui/Layout.h).

#include "ui/Layout.h"

namespace ui::win32 {

// The item's bounds inside a radio group of `group` pixels with `count`
// items in one column: the items share the room below the caption (one
// text line of `textHeight` pixels) and inside the group box's frame.
Bounds RadioItemBounds(const Bounds &group, int count, int index, int textHeight, int dpi);

} // namespace ui::win32
