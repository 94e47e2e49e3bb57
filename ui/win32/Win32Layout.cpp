#include "ui/win32/Win32Layout.h"

#include "ui/Toolkit.h"

#include <algorithm>

namespace ui::win32 {

int Scaled(int length, int dpi) {
    // Rounded half away from zero, as MulDiv does.
    const long long product = static_cast<long long>(length) * dpi;
    const long long half = kDesignDpi / 2;
    return static_cast<int>(product >= 0 ? (product + half) / kDesignDpi
                                         : -((-product + half) / kDesignDpi));
}

Bounds Scaled(const Bounds &bounds, int dpi) {
    return {Scaled(bounds.left, dpi), Scaled(bounds.top, dpi), Scaled(bounds.width, dpi),
            Scaled(bounds.height, dpi)};
}

Extent Scaled(const Extent &extent, int dpi) {
    return {Scaled(extent.width, dpi), Scaled(extent.height, dpi)};
}

namespace {

// One direction of a control's place: grows with both anchors, moves with
// the far one only.
void Follow(int &start, int &size, bool nearSide, bool farSide, int delta) {
    if (nearSide && farSide) {
        size = std::max(0, size + delta);
    } else if (farSide) {
        start += delta;
    }
}

} // namespace

Bounds PlacedBounds(const Bounds &design, Anchoring anchoring, const Extent &designClient,
                    const Extent &client, int dpi) {
    Bounds bounds = Scaled(design, dpi);
    const Extent scaledClient = Scaled(designClient, dpi);
    const std::uint8_t anchors = anchoring.anchors;
    Follow(bounds.left, bounds.width, (anchors & akLeft) != 0, (anchors & akRight) != 0,
           client.width - scaledClient.width);
    Follow(bounds.top, bounds.height, (anchors & akTop) != 0, (anchors & akBottom) != 0,
           client.height - scaledClient.height);
    if (anchoring.keepsBottomMargin) {
        const int margin =
            scaledClient.height - (Scaled(design.top, dpi) + Scaled(design.height, dpi));
        const int room = client.height - margin - bounds.top;
        bounds.height = std::clamp(room, 0, bounds.height);
    }
    return bounds;
}

Bounds FirstPlacement(const Extent &outer, const Bounds &workArea) {
    const int width = std::min(outer.width, workArea.width);
    const int height = std::min(outer.height, workArea.height);
    return {workArea.left + (workArea.width - width) / 2,
            workArea.top + (workArea.height - height) / 2, width, height};
}

Bounds RadioItemBounds(const Bounds &group, int count, int index, int textHeight, int dpi) {
    const int room = group.height - textHeight - Scaled(5, dpi);
    const int rowHeight = room / count;
    const int topMargin = textHeight + Scaled(1, dpi) + (room % count) / 2;
    return {group.left + Scaled(8, dpi), group.top + topMargin + index * rowHeight,
            group.width - Scaled(10, dpi), rowHeight};
}

} // namespace ui::win32
