/*
 * Computes pixel rectangles with integer arithmetic alone and keeps no state. PlacedBounds scales
 * both the design rectangle and the design client area first, then hands the difference between
 * the actual and scaled client sizes to Follow, once per direction, and last trims the height
 * where the bottom margin is kept. FirstPlacement and EqualRow do no scaling and take sizes
 * already in pixels.
 */
#include "ui/Layout.h"

#include <algorithm>

namespace ui {

int Scaled(int length, int dpi) {
    // Rounded half away from zero, as the Windows API's MulDiv does.
    const long long product = static_cast<long long>(length) * dpi;
    // Integer division truncates towards zero, so a negative product is negated, rounded and
    // negated back: 10 at 120 dpi is 12.5 and gives 13, and -10 gives -13.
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

Bounds DesignBounds(const ControlDef &control) {
    return {control.left, control.top, control.width, control.height};
}

Extent DesignClient(const FormDef &form) {
    return {form.clientWidth, form.clientHeight};
}

Anchoring AnchoringOf(const ControlDef &control) {
    return {control.anchors, control.kind == ControlKind::memo};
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
        // At 96 dpi a memo at top 72, 790 high in a client area of 871, has a margin of 9; a
        // client height of 700 leaves room for 619, while a taller one keeps 790.
        bounds.height = std::clamp(room, 0, bounds.height);
    }
    return bounds;
}

Bounds PlacedBounds(const ControlDef &control, const Extent &designClient, const Extent &client,
                    int dpi) {
    return PlacedBounds(DesignBounds(control), AnchoringOf(control), designClient, client, dpi);
}

Bounds FirstPlacement(const Extent &outer, const Bounds &workArea) {
    const int width = std::min(outer.width, workArea.width);
    const int height = std::min(outer.height, workArea.height);
    return {workArea.left + (workArea.width - width) / 2,
            workArea.top + (workArea.height - height) / 2, width, height};
}

Bounds EqualRow(const Bounds &room, int count, int index) {
    const int rowHeight = room.height / count;
    // An odd pixel left over goes below. A room 50 high with 3 rows gives rows of 16 starting 1,
    // 17 and 33 below its top.
    const int top = room.top + (room.height % count) / 2;
    return {room.left, top + index * rowHeight, room.width, rowHeight};
}

} // namespace ui
