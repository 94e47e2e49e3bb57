#pragma once

// The layout's places as test failures show them.

#include "ui/Layout.h"

#include <ostream>

namespace ui {

inline void PrintTo(const Bounds &bounds, std::ostream *out) {
    *out << "(" << bounds.left << ", " << bounds.top << ", " << bounds.width << " x "
         << bounds.height << ")";
}

inline void PrintTo(const Extent &extent, std::ostream *out) {
    *out << "(" << extent.width << " x " << extent.height << ")";
}

} // namespace ui
