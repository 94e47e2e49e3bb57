#pragma once

// Where the window and its controls go, in pixels: the form's table is
// drawn at 96 dots per inch and scaled to the window's.

#include <cstdint>

namespace ui::win32 {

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

// A length drawn at 96 dpi, at `dpi` (rounded to the nearest pixel).
int Scaled(int length, int dpi);
Bounds Scaled(const Bounds &bounds, int dpi);
Extent Scaled(const Extent &extent, int dpi);

// How a control follows its form's client area.
struct Anchoring {
    std::uint8_t anchors;   // ui::Anchor flags
    bool keepsBottomMargin; // shortened, never lengthened, to keep its distance to the bottom
};

// The control's bounds in a client area of `client` pixels: drawn at
// `design` in a client area of `designClient` (both at 96 dpi), scaled to
// `dpi`. A control anchored to both sides of a direction grows and shrinks
// with the client area; anchored to the far side only, it moves. A control
// that keeps its bottom margin loses height when the client area is too
// short to hold it, down to nothing.
Bounds PlacedBounds(const Bounds &design, Anchoring anchoring, const Extent &designClient,
                    const Extent &client, int dpi);

// Where a window of `outer` pixels goes when first shown: centred on the
// work area; on a work area smaller than the window, as large as the work
// area in that direction, so that all of it is on the screen.
Bounds FirstPlacement(const Extent &outer, const Bounds &workArea);

// The item's bounds inside a radio group of `group` pixels with `count`
// items in one column: the items share the room below the caption (one
// text line of `textHeight` pixels) in equal rows, centred in it.
Bounds RadioItemBounds(const Bounds &group, int count, int index, int textHeight, int dpi);

} // namespace ui::win32
