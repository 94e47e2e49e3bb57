#include "ui/win32/Win32Layout.h"

namespace ui::win32 {

Bounds RadioItemBounds(const Bounds &group, int count, int index, int textHeight, int dpi) {
    // Below the caption line, inside the group box's frame.
    const Bounds room{group.left + Scaled(8, dpi), group.top + textHeight + Scaled(1, dpi),
                      group.width - Scaled(10, dpi), group.height - textHeight - Scaled(5, dpi)};
    return EqualRow(room, count, index);
}

} // namespace ui::win32
