// Where the items of a radio group go inside its box, in pixels.
#include "ui/tests/PrintLayout.h"
#include "ui/win32/Win32Layout.h"

#include <gtest/gtest.h>

namespace ui::win32 {

namespace {

// The items share the room below the caption line in equal rows.
TEST(RadioItemBounds, SplitsTheGroupBelowItsCaption) {
    const Bounds group{8, 40, 169, 65};
    // 13 pixels a line: 47 pixels of room, two rows of 23, one pixel left.
    EXPECT_EQ(RadioItemBounds(group, 2, 0, 13, 96), (Bounds{16, 54, 159, 23}));
    EXPECT_EQ(RadioItemBounds(group, 2, 1, 13, 96), (Bounds{16, 77, 159, 23}));
    EXPECT_EQ(RadioItemBounds(group, 3, 2, 13, 96), (Bounds{16, 85, 159, 15}));
    const Bounds scaled = Scaled(group, 144);
    EXPECT_EQ(RadioItemBounds(scaled, 2, 1, 19, 144), (Bounds{24, 116, 239, 35}));
}

} // namespace

} // namespace ui::win32
