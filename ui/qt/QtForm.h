#pragma once

// The Qt widgets behind the toolkit interface, for what only the Qt side
// checks or measures (its tests, the start-up benchmark).

#include "ui/Toolkit.h"

class QWidget;

namespace ui::qt {

// The form's top-level widget; its controls are its children, each with
// the control's name as object name.
QWidget &WidgetOf(const FormWindow &window);

// The widget of a control.
QWidget &WidgetOf(const Control &control);

} // namespace ui::qt
