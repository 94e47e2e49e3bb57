#pragma once

// Where the window and its controls go, in pixels, whatever the toolkit:
// the form's table is drawn at 96 dots per inch in a client area of the
// form's size; each toolkit asks here where things go and only moves its
// windows there.

#include "ui/Toolkit.h"

#include <cstdint>

namespace ui {

inline constexpr int kDesignDpi = 96;

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Bounds &, const Bounds &) = default;
};

struct Extent {
    int width = 0;
    int height = 0;

    friend bool operator==(const Extent &, const Extent &) = default;
};

// A length drawn at 96 dpi, at `dpi` (rounded half away from zero).
int Scaled(int length, int dpi);
Bounds Scaled(const Bounds &bounds, int dpi);
Extent Scaled(const Extent &extent, int dpi);

// The control's bounds and the form's client area as the table draws them.
Bounds DesignBounds(const ControlDef &control);
Extent DesignClient(const FormDef &form);

// How a control follows its form's client area.
struct Anchoring {
    std::uint8_t anchors;   // ui::Anchor flags
    bool keepsBottomMargin; // shortened, never lengthened, to keep its distance to the bottom
};

// A control keeps the edges of its table row; the results box (a memo)
// also keeps its distance to the bottom, so that on a short screen the
// lines it shows last stay in view.
Anchoring AnchoringOf(const ControlDef &control);

// The control's bounds in a client area of `client` pixels: drawn at
// `design` in a client area of `designClient` (both at 96 dpi), scaled to
// `dpi`. A control anchored to both sides of a direction grows and shrinks
// with the client area; anchored to the far side only, it moves. A control
// that keeps its bottom margin loses height when the client area is too
// short to hold it, down to nothing.
Bounds PlacedBounds(const Bounds &design, Anchoring anchoring, const Extent &designClient,
                    const Extent &client, int dpi);

// The same for a row of the form's table.
Bounds PlacedBounds(const ControlDef &control, const Extent &designClient, const Extent &client,
                    int dpi);

// Where a window of `outer` pixels goes when first shown: centred on the
// work area; on a work area smaller than the window, as large as the work
// area in that direction, so that all of it is on the screen.
Bounds FirstPlacement(const Extent &outer, const Bounds &workArea);

// Row `index` of `count` (at least one) rows of equal height that share
// `room`, the rows centred in it (what is left over goes above and below):
// a radio group's items in one column.
Bounds EqualRow(const Bounds &room, int count, int index);

} // namespace ui
