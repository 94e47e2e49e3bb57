// The rules that place the window and its controls, in pixels.
#include "ui/Toolkit.h"
#include "ui/win32/Win32Layout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ui::win32 {

void PrintTo(const Bounds &bounds, std::ostream *out) {
    *out << "(" << bounds.left << ", " << bounds.top << ", " << bounds.width << " x "
         << bounds.height << ")";
}

namespace {

constexpr Extent kDesignClient{740, 871};
constexpr Anchoring kFixed{akLeft | akTop, false};
constexpr Anchoring kWidening{akLeft | akTop | akRight, false};
constexpr Anchoring kMemo{akLeft | akTop | akRight, true};

TEST(Scaled, RoundsToTheNearestPixel) {
    EXPECT_EQ(Scaled(723, 96), 723);
    EXPECT_EQ(Scaled(723, 144), 1085); // 1084.5
    EXPECT_EQ(Scaled(25, 120), 31);    // 31.25
    EXPECT_EQ(Scaled(-9, 144), -14);   // -13.5
    EXPECT_EQ(Scaled(Bounds{184, 40, 129, 25}, 192), (Bounds{368, 80, 258, 50}));
}

TEST(PlacedBounds, FollowsTheAnchorsAndTheScale) {
    struct Case {
        const char *what;
        Bounds design;
        Anchoring anchoring;
        Extent client;
        int dpi;
        Bounds expected;
    };
    const Case cases[] = {
        {"as designed", {8, 8, 723, 25}, kWidening, kDesignClient, 96, {8, 8, 723, 25}},
        {"wider: widens", {8, 8, 723, 25}, kWidening, {940, 871}, 96, {8, 8, 923, 25}},
        {"narrower: narrows", {8, 8, 723, 25}, kWidening, {600, 500}, 96, {8, 8, 583, 25}},
        {"far too narrow: nothing", {8, 8, 723, 25}, kWidening, {10, 871}, 96, {8, 8, 0, 25}},
        {"left and top: stays", {184, 40, 129, 25}, kFixed, {940, 1000}, 96, {184, 40, 129, 25}},
        {"right only: moves",
         {184, 40, 129, 25},
         {akTop | akRight, false},
         {940, 871},
         96,
         {384, 40, 129, 25}},
        {"bottom too: grows",
         {184, 72, 547, 790},
         {akLeft | akTop | akBottom, false},
         {740, 900},
         96,
         {184, 72, 547, 819}},
        {"at 144 dpi", {184, 40, 129, 25}, kFixed, {1110, 1307}, 144, {276, 60, 194, 38}},
        {"wider at 144 dpi", {8, 8, 723, 25}, kWidening, {1210, 1307}, 144, {12, 12, 1185, 38}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlacedBounds(c.design, c.anchoring, kDesignClient, c.client, c.dpi), c.expected)
            << c.what;
    }
}

// The results box never grows in height, but on a client area too short
// for it, it ends where it would: 9 pixels above the bottom.
TEST(PlacedBounds, TheMemoKeepsItsBottomMarginOnAShortClientArea) {
    const Bounds memo{184, 72, 547, 790};
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 1000}, 96),
              (Bounds{184, 72, 547, 790}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 871}, 96),
              (Bounds{184, 72, 547, 790}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 700}, 96),
              (Bounds{184, 72, 547, 619}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 50}, 96), (Bounds{184, 72, 547, 0}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {1110, 1000}, 144),
              (Bounds{276, 108, 821, 878})); // 1000 - 14 (the margin at 144 dpi) - 108
}

TEST(FirstPlacement, CentresOnTheWorkAreaAndFitsInIt) {
    const Bounds wide{0, 0, 1920, 1040};
    EXPECT_EQ(FirstPlacement({756, 910}, wide), (Bounds{582, 65, 756, 910}));
    const Bounds offset{-1280, 40, 1280, 984}; // a monitor left of the primary, below a bar
    EXPECT_EQ(FirstPlacement({756, 910}, offset), (Bounds{-1018, 77, 756, 910}));
    // Shorter than the window: as tall as the work area, its top at the top.
    const Bounds small{0, 0, 1024, 768};
    EXPECT_EQ(FirstPlacement({756, 910}, small), (Bounds{134, 0, 756, 768}));
    const Bounds tiny{0, 0, 640, 480};
    EXPECT_EQ(FirstPlacement({756, 910}, tiny), (Bounds{0, 0, 640, 480}));
}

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
